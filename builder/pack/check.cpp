/*
 * Reports, for each update and add entry of a package, which version of its file a directory
 * holds. check_installed reads the package, makes that directory the current one and runs the
 * installer's search on a copy of each record, turning the result into one line of text. Where an
 * update finds neither its own old version nor the new one, locate_any_version searches again with
 * the entry's alternative old versions. The search keeps state between calls, so it is reset for
 * each entry.
 */
#include "pack/check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "pack/examine.h"
#include "update/locate.h"

namespace veyrand {

namespace fs = std::filesystem;

namespace {

// The words say what the directory holds, not what the update will do with it; any status without
// a case of its own reads as missing.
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

// A name that fills its field has no closing NUL, so the length is bounded by NAME_SIZE.
std::string field(const char* f) { return std::string(f, strnlen(f, NAME_SIZE)); }

// As the installer seeks an update's file: its own old version first, and
// only where neither that nor the new one is found, the alternatives.
FileStatus locate_any_version(const ListedEntry& e, EntryRecord& record, uint16_t flags,
                              AlternativeList& list)
{
    // The list is cleared even when no alternatives get used, because the caller reads list.chosen
    // after an early return as well.
    clear_alternatives(&list);
    forget_listed_files();
    const char* name = record.type == ENTRY_ADD ? record.new_name : record.target_name;
    FileStatus status = locate_file(record, flags, "", name);
    if (!is_update_entry(record.type) || status == STATUS_OLD_VERSION ||
        status == STATUS_UP_TO_DATE || e.alternatives.empty())
        return status;
    list.count = (uint8_t)e.alternatives.size();
    std::copy(e.alternatives.begin(), e.alternatives.end(), list.version);
    // The second search gets the list, so that a file matching an alternative can be recognised.
    // If still nothing is found, judge_missing_file decides, since an alternative may itself be
    // the absence of the file.
    status = locate_file(record, flags, "", record.target_name, &list);
    return status == STATUS_NOT_FOUND ? judge_missing_file(&list) : status;
}

std::string which_alternative(const AlternativeList& list)
{
    const AlternativeVersion& a = list.version[list.chosen];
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
        // If this throws, the destructor does not run, but then the directory has not changed
        // either.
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

}  // namespace

CheckReport check_installed(const fs::path& installer_path, const fs::path& dir)
{
    // The package is read before the directory changes, so a relative installer path is still
    // taken from the caller's directory.
    PackageView view = read_package(installer_path);
    CheckReport report;
    WorkingDirectory here(dir);
    for (const ListedEntry& e : view.entries) {
        uint8_t type = e.record.type;
        if (!is_update_entry(type) && type != ENTRY_ADD)
            continue;
        // The search gets a copy, which leaves the package's own names in e.record to compare with
        // the name found.
        EntryRecord record = e.record;
        const char* searched = type == ENTRY_ADD ? e.record.new_name : e.record.target_name;
        std::string name = field(searched);
        AlternativeList alternatives;
        FileStatus status = locate_any_version(e, record, view.header.flags, alternatives);
        std::string found = field(type == ENTRY_ADD ? record.new_name : record.target_name);
        std::string line = std::string(status_word(status)) + "\t" + entry_type_name(type) + "\t" +
                           name;
        if ((status == STATUS_OLD_VERSION || status == STATUS_UP_TO_DATE) && found != name)
            line += "\t(found as " + found + ")";
        if (status == STATUS_OLD_VERSION && alternatives.chosen != NO_ALTERNATIVE)
            line += which_alternative(alternatives);
        // A moved file is looked for under its old name, where the old
        // version stands until the update has rebuilt it under the new one.
        if (is_move(e.record))
            line += "\t(moves to " + field(e.record.new_name) +
                    (status == STATUS_OLD_VERSION ? ": found under its old name, as expected)"
                                                  : ")");
        if (is_case_rename(e.record))
            line += "\t(renamed only in letter case to " + field(e.record.new_name) +
                    ": the same file, updated in place)";
        bool fails = is_update_entry(type) &&
                     (status == STATUS_NOT_FOUND ||
                      (status == STATUS_WRONG_VERSION && type == ENTRY_UPDATE));
        if (fails) {
            report.all_usable = false;
            line += "\t(the update would fail)";
        }
        report.text += line + "\n";
    }
    return report;
}

}  // namespace veyrand
