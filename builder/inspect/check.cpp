#include "inspect/check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/dos_names.h"
#include "inputs/entry_type_names.h"
#include "inspect/outside_entries.h"
#include "inspect/package_view.h"
#include "names/shown_name.h"
#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "system/mapped_file.h"
#include "update/leftovers.h"
#include "update/locate.h"
#include "update/old_versions.h"
#include "update/place_file.h"
#include "update/source_reader.h"

namespace veyrand::inspect {

namespace fs = std::filesystem;

namespace {

const char* status_word(FileStatus status)
{
    switch (status) {
    case STATUS_OLD_VERSION:
        return "old";
    case STATUS_UP_TO_DATE:
        return "new";
    case STATUS_WRONG_VERSION:
        return "neither";
    default:
        return "missing";
    }
}

std::string field(const char* f) { return std::string(f, strnlen(f, NAME_SIZE)); }

// The entry's file as the verification pass finds it, and as the update
// pass does but for taking a moved file back: a file an interrupted run
// left aside or under the backup name counts where it lies.
FileStatus locate_as_the_run(EntryWalk* walk, AlternativeList& alternatives)
{
    EntryRecord& record = *walk->entry;
    clear_alternatives(&alternatives);
    if (is_update_entry(record.type))
        return locate_old_version(walk, LEAVE_MOVED_FILE, &alternatives);
    return locate_added_file(record, walk->flags);
}

// The run writes the entry's new file: an update from a version found, an
// add over anything but the new version.
bool writes_new_file(uint8_t type, FileStatus status)
{
    return is_update_entry(type) ? status == STATUS_OLD_VERSION : status != STATUS_UP_TO_DATE;
}

// Why the file the run writes could not take its name; empty when it can.
// A directory that an earlier entry of the package removes is gone by then.
std::string placement_problem(const PackageView& view, const EntryRecord& record,
                              const std::vector<std::string>& removed_directories)
{
    if (can_take_verified_file(record.new_name))
        return "";
    std::string name = name_text(view, field(record.new_name));
    if (!directory_stands_under(record.new_name))
        return name + " leaves no room beside it for the name a file is moved aside under";
    for (const std::string& removed : removed_directories)
        if (same_dos_name(removed.c_str(), record.new_name))
            return "";
    return "a directory stands under " + name + ", which the new file does not replace";
}

// An update that keeps the installed file under a backup name first
// deletes whatever file stands there: a file of the user's under that name
// is lost. The installed file itself may stand there, left by a run that
// was cut off: then it is no other file.
std::string replaced_backup(const PackageView& view, const EntryRecord& record,
                            const AlternativeList& alternatives)
{
    bool rebuilt_from_a_file = alternatives.chosen == NO_ALTERNATIVE ||
                               !is_absent_version(alternatives.version[alternatives.chosen]);
    if (!rebuilt_from_a_file || !has_separate_backup(record) ||
        !file_stands_under(record.target_name) || !file_stands_under(record.backup_name))
        return "";
    return name_text(view, field(record.backup_name)) + " will be replaced by the backup";
}

// An add replaces whatever stands under its name. A file of neither
// version goes to the backup name where the package keeps backups, as an
// update's installed file does; otherwise it is gone.
std::vector<std::string> replaced_by_add(const PackageView& view, const EntryRecord& record,
                                         uint16_t flags, FileStatus status)
{
    if (status == STATUS_UP_TO_DATE || status == STATUS_OLD_VERSION ||
        !file_stands_under(record.new_name))
        return {};
    std::string name = name_text(view, field(record.new_name));
    if ((flags & PKG_DELETE_BACKUPS) != 0 || !has_separate_backup(record))
        return {name + " is not the version the package knows: the added file replaces it, "
                       "and no copy is kept"};
    std::string backup = name_text(view, field(record.backup_name));
    std::vector<std::string> said = {name +
                                     " is not the version the package knows: the added "
                                     "file replaces it, and it is kept as " +
                                     backup};
    if (file_stands_under(record.backup_name))
        said.push_back(backup + " will be replaced by the backup");
    return said;
}

// A delete removes the file under its name whatever it holds; the package
// records the content it knows (an empty record, from a package that does
// not say, knows only an empty file).
std::string deleted_unknown(const PackageView& view, const EntryRecord& record)
{
    if (!file_stands_under(record.target_name))
        return "";
    EntryRecord known = record;
    known.new_checksum = record.old_checksum;
    known.kept_length = 0;
    if (identify_file(known, record.target_name) == STATUS_UP_TO_DATE &&
        source_reader.size == record.old_size)
        return "";
    return name_text(view, field(record.target_name)) +
           " is not the version the package knows: the delete removes it, and no copy is kept";
}

const uint8_t ANY_ENTRY = ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_READ_ONLY;

bool same_listing(const FindArea& a, const FindArea& b)
{
    return std::memcmp(a.name, b.name, sizeof a.name) == 0 && a.attribute == b.attribute &&
           a.size == b.size && a.time == b.time && a.date == b.date;
}

// Whether two spellings of one DOS name lead to the same entries, directory
// by directory: a host directory may hold one name in two spellings. A
// listed name holds 12 characters, so entries alike in those, in size and
// in date are taken for one.
bool lead_to_same_entries(const std::string& a, const std::string& b)
{
    for (size_t end = 1; end <= a.size(); end++) {
        if (end < a.size() && a[end] != '\\')
            continue;
        FindArea x, y;
        bool found_x = find_first(a.substr(0, end).c_str(), &x, ANY_ENTRY);
        bool found_y = find_first(b.substr(0, end).c_str(), &y, ANY_ENTRY);
        if (found_x != found_y || (found_x && !same_listing(x, y)))
            return false;
        if (!found_x)
            return true;
    }
    return true;
}

// An update renamed only in letter case rebuilds the file it found, in the
// directory where it found it, under the new spelling unless that spelling
// leads to another file or directory: then the file keeps its own. Empty
// where the new spelling leads to the file found.
std::string spelling_taken(const PackageView& view, const EntryRecord& record)
{
    std::string placed = placed_name(record);
    std::string installed = field(record.target_name);
    std::string taken = placed;
    if (placed != installed && !lead_to_same_entries(placed, installed))
        taken = installed;
    std::string wanted = field(record.new_name);
    if (lead_to_same_entries(wanted, taken))
        return "";
    return name_text(view, wanted) +
           " also names another file or directory here: " + name_text(view, taken) +
           ", the file found, is updated in place, and " + name_text(view, wanted) +
           " is left as it is";
}

std::string which_alternative(const AlternativeList& list, bool rollback)
{
    const AlternativeVersion& a = list.version[list.chosen];
    if (is_absent_version(a) && rollback)
        return "\t(missing, as the update left it: the rollback writes it back)";
    if (is_absent_version(a))
        return "\t(missing, as in an earlier old version without it: the update writes it)";
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "0x%04X", a.old_checksum);
    return "\t(an earlier old version, " + std::to_string(a.old_size) + " bytes " + checksum +
           ", alternative " + std::to_string(list.chosen + 1) + " of " +
           std::to_string(list.count) + ")";
}

// The installer's search works from the current directory; the caller's is
// given back however the check ends.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : saved_(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~WorkingDirectory()
    {
        std::error_code ec;
        fs::current_path(saved_, ec);
    }

private:
    fs::path saved_;
};

// Whether the entry would change anything: a directory or file still to
// be made, rebuilt or removed. A quiet update passes over a file of
// neither version.
bool has_work(const EntryRecord& record, FileStatus status)
{
    switch (record.type) {
    case ENTRY_DELETE:
        return file_stands_under(record.target_name);
    case ENTRY_MAKE_DIR:
        return !directory_stands_under(record.new_name);
    case ENTRY_REMOVE_DIR:
        return directory_stands_under(record.target_name);
    case ENTRY_UPDATE_QUIET:
        return status != STATUS_UP_TO_DATE && status != STATUS_WRONG_VERSION;
    case ENTRY_UPDATE:
    case ENTRY_ADD:
        return status != STATUS_UP_TO_DATE;
    default:
        return false;
    }
}

}  // namespace

const char* const NOTHING_TO_DO =
    "Nothing to do: every file is already the new version and every directory in\n"
    "place. A run changes nothing, though its summary counts each entry as done.\n";

CheckReport check_installed(const fs::path& installer_path, const fs::path& dir)
{
    PackageView view = read_package(installer_path);
    system::MappedFile file(installer_path);
    start_block_in_memory(file.bytes().data(), view.file_size, view.content_offset,
                          view.content_method);
    PackageHeader header;
    read_bytes(&header, sizeof header);
    CheckReport report;
    report.outside = outside_warning(view);
    report.text = view.stub != nullptr
                      ? "This installer is for " + std::string(view.stub->platform) + " (stub " +
                            view.stub->name + ").\n"
                      : "This installer's stub is none of this tool's.\n";
    if (view.rollback_of)
        report.text += "This installer is the rollback of the update " +
                       names::shown_name(view.rollback_of->update_name) +
                       ": it turns the tree that update made back into the version before it.\n";
    WorkingDirectory here(dir);
    EntryRecord record;
    EntryWalk walk;
    std::vector<std::string> removed_directories;
    start_entry_walk(&walk, &header, &record, WALK_TRUSTING);
    // The verification list in front is the builder's copy, no entry.
    if (view.verify_list_size != 0 && next_entry(&walk))
        finish_entry(&walk);
    for (size_t k = 0; next_entry(&walk); finish_entry(&walk), k++) {
        uint8_t type = record.type;
        if (type == ENTRY_REMOVE_DIR)
            removed_directories.push_back(field(record.target_name));
        if (type == ENTRY_DELETE)
            if (std::string deleted = deleted_unknown(view, record); !deleted.empty()) {
                report.text += "neither\t" + std::string(inputs::entry_type_name(type)) + "\t" +
                               name_text(view, field(record.target_name)) + "\t(" + deleted + ")\n";
                report.replaced_files.push_back(deleted);
            }
        if (!is_update_entry(type) && type != ENTRY_ADD) {
            report.nothing_to_do = report.nothing_to_do && !has_work(record, STATUS_NOT_FOUND);
            continue;
        }
        const EntryRecord& listed = view.entries[k].record;
        const char* searched = type == ENTRY_ADD ? listed.new_name : listed.target_name;
        std::string name = field(searched);
        AlternativeList alternatives;
        FileStatus status = locate_as_the_run(&walk, alternatives);
        report.nothing_to_do = report.nothing_to_do && !has_work(record, status);
        std::string found = field(type == ENTRY_ADD ? record.new_name : record.target_name);
        std::string line = std::string(status_word(status)) + "\t" + inputs::entry_type_name(type) +
                           "\t" + name_text(view, name);
        if ((status == STATUS_OLD_VERSION || status == STATUS_UP_TO_DATE) && found != name)
            line += "\t(found as " + name_text(view, found) + ")";
        if (status == STATUS_OLD_VERSION && alternatives.chosen != NO_ALTERNATIVE)
            line += which_alternative(alternatives, view.rollback_of.has_value());
        // A moved file is looked for under its old name, where the old
        // version stands until the update has rebuilt it under the new one.
        if (is_move(listed))
            line += "\t(moves to " + name_text(view, field(listed.new_name)) +
                    (status == STATUS_OLD_VERSION ? ": found under its old name, as expected)"
                                                  : ")");
        std::string taken = is_case_rename(listed) && status == STATUS_OLD_VERSION
                                ? spelling_taken(view, record)
                                : "";
        if (is_case_rename(listed) && taken.empty())
            line += "\t(renamed only in letter case to " + name_text(view, field(listed.new_name)) +
                    ": the same file, updated in place)";
        if (!taken.empty()) {
            line += "\t(renamed only in letter case, but " + taken + ")";
            report.replaced_files.push_back(taken);
        }
        bool fails = is_update_entry(type) &&
                     (status == STATUS_NOT_FOUND ||
                      (status == STATUS_WRONG_VERSION && type == ENTRY_UPDATE));
        std::string blocked = writes_new_file(type, status)
                                  ? placement_problem(view, record, removed_directories)
                                  : "";
        if (!blocked.empty())
            line += "\t(" + blocked + ")";
        if (fails || !blocked.empty()) {
            report.all_usable = false;
            line += type == ENTRY_ADD ? "\t(the add would fail)" : "\t(the update would fail)";
        }
        if (is_update_entry(type) && status == STATUS_OLD_VERSION)
            if (std::string replaced = replaced_backup(view, record, alternatives);
                !replaced.empty()) {
                line += "\t(" + replaced + ")";
                report.replaced_files.push_back(replaced);
            }
        if (type == ENTRY_ADD && blocked.empty())
            for (const std::string& replaced : replaced_by_add(view, record, walk.flags, status)) {
                line += "\t(" + replaced + ")";
                report.replaced_files.push_back(replaced);
            }
        report.text += line + "\n";
    }
    return report;
}

}  // namespace veyrand::inspect
