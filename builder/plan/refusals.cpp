// Every name of every entry and backup against what the installer and
// MS-DOS hold, and the package against its records' limits.
#include "plan/refusals.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/dos_names.h"
#include "base/windows_names.h"
#include "names/name_parts.h"
#include "plan/limits.h"

namespace veyrand::plan {
namespace {

// A name as messages show it: a hand-named entry's with its place in
// the manifest.
std::string shown(const compare::Wanted& w, const std::string& name)
{
    // Everything up to the last ": " of the label is kept and the name put after it: the label
    // "list: a.txt" with the name "b.txt" shows as "list: b.txt". A label without ": " is kept
    // whole, since rfind then gives npos and substr takes it all.
    return w.by_hand ? w.label.substr(0, w.label.rfind(": ")) + ": " + name : name;
}

// Any value without a case of its own reads as a remove-dir, ENTRY_REMOVE_DIR included, so a new
// entry type needs a case here.
const char* type_word(uint8_t type)
{
    switch (type) {
    case ENTRY_UPDATE:
        return "an update";
    case ENTRY_UPDATE_QUIET:
        return "a quiet update";
    case ENTRY_ADD:
        return "an add";
    case ENTRY_DELETE:
        return "a delete";
    case ENTRY_MAKE_DIR:
        return "a make-dir";
    default:
        return "a remove-dir";
    }
}

// One pass over the names of every entry; each directory or file name is
// judged once, however many entries name it.
class NameChecks {
public:
    // options.stub must be set. The tree names and the diagnostics are held by reference and must
    // outlive this object.
    NameChecks(const inputs::BuildOptions& options, const compare::PlanTables& tables,
               report::Diagnostics& diagnostics)
        : dos_(!options.stub->host), windows_(std::string_view(options.stub->name) == "windows"),
          search_subdirs_(options.search_subdirs), tree_names_(tables.tree_names),
          diagnostics_(diagnostics)
    {
        // The new names are gathered before the first check, because a backup may clash with a
        // file that a later entry brings.
        for (const compare::Wanted& w : tables.wanted)
            if (!w.new_name.empty())
                new_names_.insert(names::fold(inputs::dos_name(w.new_name)));
    }

    void check(const compare::Wanted& w)
    {
        // The tighter search path limit holds for every entry of the MS-DOS stub, but for a host
        // stub only for updates and adds.
        bool searched = dos_ || is_update_entry(w.type) || w.type == ENTRY_ADD;
        bool names_directory = w.type == ENTRY_MAKE_DIR || w.type == ENTRY_REMOVE_DIR;
        check_name(w, w.target, names_directory, searched);
        // An unchanged name is checked once: the tests at the top of check_name do not consult
        // reported_ and would give the same error twice.
        if (w.new_name != w.target)
            check_name(w, w.new_name, names_directory, searched);
        if (!w.backup.empty())
            check_backup(w);
    }

private:
    void check_name(const compare::Wanted& w, const std::string& name, bool names_directory,
                    bool searched)
    {
        // An entry may lack a target or a new name; the empty one has nothing to judge.
        if (name.empty())
            return;
        std::string dos_form = inputs::dos_name(name);
        if (name.find('\\') != std::string::npos)
            diagnostics_.error(shown(w, name), "holds a backslash, which the installer reads as "
                                               "a directory separator");
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
        // and pass for a control character.
        if (std::any_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20; }))
            diagnostics_.error(shown(w, name), "holds a control character");
        // Lengths are taken from the DOS form, and a name of exactly the limit passes. The else
        // below keeps it to one length error for a name.
        if (dos_form.size() > NAME_FIELD_MAX)
            diagnostics_.error(shown(w, name), "is " + std::to_string(dos_form.size()) +
                                                   " characters long; the installer's "
                                                   "names hold at most " +
                                                   std::to_string(NAME_FIELD_MAX));
        else if (searched && dos_form.size() > SEARCH_PATH_MAX)
            diagnostics_.error(shown(w, name), "is " + std::to_string(dos_form.size()) +
                                                   " characters long; the installer "
                                                   "searches for files in paths of at most " +
                                                   std::to_string(SEARCH_PATH_MAX));
        // The parts are judged even after an error above, so that one run tells the publisher all
        // that is wrong with a name.
        check_parts(shown(w, name), name, names_directory);
    }

    // A backup takes the name of no file the publisher knows of: a user's
    // own file of that name, or one of the application's, would be
    // replaced by the old version without a word.
    void check_backup(const compare::Wanted& w)
    {
        const std::string& backup = w.backup;
        // Both the tree names and the new names are looked up folded, so a backup that differs
        // from a file only in case still counts as a clash.
        std::string folded = names::fold(backup);
        if (backup.size() > SEARCH_PATH_MAX)
            diagnostics_.error(w.label, "backup name " + backup + " is longer than " +
                                            std::to_string(SEARCH_PATH_MAX) + " characters");
        auto in_tree = tree_names_.find(folded);
        if (in_tree != tree_names_.end())
            diagnostics_.error(w.label, "backup name " + backup + " is " + in_tree->second +
                                            ", which the backup would replace; choose another "
                                            "backup rule");
        else if (new_names_.count(folded))
            diagnostics_.error(w.label, "backup name " + backup +
                                            " is also the name of a file of the new version");
        // emplace leaves an existing element alone, so on a clash it->second is the label of the
        // entry that claimed the backup name first.
        auto [it, fresh] = backups_.emplace(folded, w.label);
        if (!fresh)
            diagnostics_.error(w.label, "backup name " + backup + " is also the backup name of " +
                                            it->second);
        // Backup names come with backslashes, while check_parts splits at '/'. Without this change
        // "OLD\A.TXT" would be judged as one part and refused as no 8.3 name.
        std::string relative = backup;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        check_parts(w.label + ": backup " + backup, relative, false);
    }

    // Each part of name ('/' between parts); shown_name is the name in
    // messages.
    void check_parts(const std::string& shown_name, const std::string& name, bool names_directory)
    {
        std::vector<std::string> parts = names::parts_of(name);
        // A name with an empty, "." or ".." part is refused once, and its
        // parts are judged no further: they name no place of the tree.
        if (std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
                return part.empty() || part == "." || part == "..";
            })) {
            diagnostics_.error(shown_name, "has an empty, \".\" or \"..\" part");
            return;
        }
        // The prefix grows by a part each round: "docs/img/a.txt" is judged as "docs", "docs/img"
        // and "docs/img/a.txt", so that equal part names in different directories stay apart.
        std::string prefix;
        for (size_t k = 0; k < parts.size(); k++) {
            prefix += (k ? "/" : "") + parts[k];
            bool directory = k + 1 < parts.size() || names_directory;
            // insert tells whether the key is new. The '/' keeps a directory "docs" apart from a
            // file "docs", since the two face different tests. A known prefix skips only its own
            // part; the deeper ones are still looked at.
            if (!reported_.insert(names::fold(prefix) + (directory ? "/" : "")).second)
                continue;
            // The full path shows as the caller named it. A directory above it shows as its bare
            // prefix for an entry of the trees, but behind the full name for others, as in "list:
            // docs/a.txt (docs)", so that the place in the manifest is not lost.
            std::string at = prefix == name       ? shown_name
                             : shown_name == name ? prefix
                                                  : shown_name + " (" + prefix + ")";
            check_part(at, parts[k], directory);
        }
    }

    void check_part(const std::string& at, const std::string& part, bool directory)
    {
        if (search_subdirs_ && directory && part.size() > LISTED_NAME_MAX)
            diagnostics_.error(
                at, "directory name is longer than " + std::to_string(LISTED_NAME_MAX) +
                        " characters; the subdirectory search lists names of at most that "
                        "length, so the files below it would not be found");
        // part[0] relies on check_parts, which turns back a name with an empty part before it
        // calls this method.
        if (search_subdirs_ && directory && part[0] == '.')
            diagnostics_.warning(
                at, "is a hidden directory, which the subdirectory search does not enter");
        if (windows_ && is_windows_reserved_name(part.data(), uint32_t(part.size())))
            diagnostics_.error(at, "is a name Windows keeps for itself (a device such as CON or "
                                   "AUX, a name that ends in a dot or a space, or one with one of "
                                   "<>:\"|?*), which the Windows installer cannot give a file");
        // Since check_parts passes each prefix once, a long directory name shared by ten files
        // adds one to the count, not ten.
        if (!is_dos_name(part)) {
            if (dos_)
                diagnostics_.error(at, "is not an MS-DOS 8.3 name, which the MS-DOS installer "
                                       "needs; rename it, or leave it out with --exclude");
            else
                long_names_++;
        }
        // This test stands apart from the 8.3 test because a device name can be well formed: "CON"
        // passes is_dos_name.
        if (is_dos_device_name(part.c_str(), part.size())) {
            if (dos_)
                diagnostics_.error(at, "is the name of an MS-DOS device, which MS-DOS opens in "
                                       "place of any file of that name; rename it, or leave it "
                                       "out with --exclude");
            else
                diagnostics_.warning(at, "is the name of an MS-DOS device, which MS-DOS opens in "
                                         "place of any file of that name, so this package could "
                                         "not go with the MS-DOS stub");
        }
    }

public:
    // Long names matter only to an MS-DOS installer, which refuses each of
    // them; any other is told once how many names it could not share.
    void tell_long_names()
    {
        // The count is complete only after the last check call, so check_names calls this after
        // its loop. It stays zero for the MS-DOS stub, where check_part gives errors instead.
        if (long_names_ > 0)
            diagnostics_.remark("names",
                                std::to_string(long_names_) +
                                    (long_names_ == 1 ? " name is not an MS-DOS 8.3 name"
                                                      : " names are not MS-DOS 8.3 names") +
                                    ", so this package could not go with the MS-DOS stub");
    }

private:
    const bool dos_;
    const bool windows_;
    const bool search_subdirs_;
    const std::map<std::string, std::string>& tree_names_;
    report::Diagnostics& diagnostics_;
    std::set<std::string> new_names_;  // folded DOS names of every file the entries bring
    std::map<std::string, std::string> backups_;  // folded backup names, with their entry
    // Names judged, folded (one name to the installer however spelled), a
    // directory's with a '/' after it.
    std::set<std::string> reported_;
    size_t long_names_ = 0;  // names or parts judged that are not 8.3
};

}  // namespace

// Either case is accepted. "README.TXT" passes with a base of 6 and an extension of 3;
// "archive.tar.gz" fails, as its extension "tar.gz" has 6 characters.
bool is_dos_name(const std::string& part)
{
    // A space, a second dot and any byte from 0x80 up are missing here, so a name with one of them
    // is refused.
    static const std::string allowed_marks = "!#$%&'()-@^_`{}~";
    auto valid_char = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               allowed_marks.find((char)c) != std::string::npos;
    };
    // The split is at the first dot. "a.b.c" thus has the extension "b.c", which fits in 3
    // characters but fails below on its dot.
    size_t dot = part.find('.');
    std::string base = part.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
    // An empty base refuses names such as ".git"; without a dot, the base is the whole part.
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    // A trailing dot, as in "NAME.", is no valid form, though "NAME" is.
    if (dot != std::string::npos && ext.empty())
        return false;
    for (char c : base + ext)
        if (!valid_char((unsigned char)c))
            return false;
    return true;
}

void check_names(const inputs::BuildOptions& options, const compare::PlanTables& tables,
                 report::Diagnostics& diagnostics)
{
    NameChecks checks(options, tables, diagnostics);
    for (const compare::Wanted& w : tables.wanted)
        checks.check(w);
    checks.tell_long_names();
    // Counted here on the wanted entries, before plan_package makes any delta; check_totals counts
    // again on the finished definition.
    if (tables.wanted.size() > ENTRY_COUNT_MAX)
        diagnostics.error("package", std::to_string(tables.wanted.size()) +
                                         " entries; a package holds at most " +
                                         std::to_string(ENTRY_COUNT_MAX));
}

void check_file_sizes(const inputs::BuildOptions& options, const compare::PlanTables& tables,
                      report::Diagnostics& diagnostics)
{
    // Both limits belong to MS-DOS, so a host stub's package skips them.
    if (options.stub->host)
        return;
    for (const compare::Wanted& w : tables.wanted) {
        // Deletes and directories write no file contents, so their size is of no concern.
        if (w.new_file.empty() || w.item.directory)
            continue;
        // A file past the DOS limit gets the error alone. One of 1,500,000 bytes is past 2847 *
        // 512 = 1,457,664 and gets the warning, which does not stop the build; one of exactly
        // 1,457,664 gets neither.
        if (w.item.size > DOS_FILE_SIZE_MAX)
            diagnostics.error(w.label, "is " + std::to_string(w.item.size) +
                                           " bytes; MS-DOS keeps at most 2 GiB - 1 (" +
                                           std::to_string(DOS_FILE_SIZE_MAX) +
                                           " bytes) in a file, what its largest disk (FAT16) "
                                           "holds; leave it out with --exclude");
        else if (w.item.size > FLOPPY_1440_BYTES)
            diagnostics.warning(w.label, "is larger than a 1.44 MB floppy disk holds (" +
                                             std::to_string(FLOPPY_1440_BYTES) +
                                             " bytes), so the MS-DOS installer can write it "
                                             "only onto a larger disk");
    }
}

// Works in two passes: the names of the trees' entries go into a map, then each hand entry's names
// are looked up in it. The findings are warnings, so the package is still made.
void check_hand_overlaps(const std::vector<compare::Wanted>& wanted,
                         report::Diagnostics& diagnostics)
{
    // The pointers lead into wanted, which must not change while the map is in use. Where two
    // entries share a name, emplace keeps the first.
    std::map<std::string, const compare::Wanted*> from_trees;
    for (const compare::Wanted& w : wanted)
        if (!w.by_hand)
            for (const std::string* name : {&w.target, &w.new_name})
                if (!name->empty())
                    from_trees.emplace(names::fold(inputs::dos_name(*name)), &w);
    for (const compare::Wanted& w : wanted) {
        if (!w.by_hand)
            continue;
        // The loop runs over addresses, not copies, so that the test below can tell the new name
        // from the target.
        for (const std::string* name : {&w.target, &w.new_name}) {
            auto it = name->empty() ? from_trees.end()
                                    : from_trees.find(names::fold(inputs::dos_name(*name)));
            // When both names are the same, the target's round has already warned, and the new
            // name's round is skipped.
            if (it == from_trees.end() || (name == &w.new_name && w.new_name == w.target))
                continue;
            diagnostics.warning(
                w.label, "the trees already make " + std::string(type_word(it->second->type)) +
                             " entry for " + it->second->label + "; this " + type_word(w.type) +
                             " entry runs after it and works on the same name");
        }
    }
}

// Called once the entries are made and verify_list is decided, since both count towards the size.
void check_totals(const writer::PackageDefinition& definition, report::Diagnostics& diagnostics)
{
    // The sum is 64-bit so that it can pass the 32-bit limit and be reported, instead of wrapping
    // round to a small number.
    uint64_t content = sizeof(PackageHeader);
    for (const writer::PackageEntry& e : definition.entries)
        content += sizeof(EntryRecord) + e.data_size() + EXTRA_LENGTH_SIZE + e.extra_bytes.size();
    // The verification list travels as one more entry, with a record of its own, so its bytes
    // count as well.
    if (definition.verify_list)
        content += sizeof(EntryRecord) + verify_list_bytes(definition).size();
    if (content > FILE_SIZE_MAX)
        diagnostics.error("package", "the content comes to " + std::to_string(content) +
                                         " bytes; its positions are 32-bit, so at most 4 GiB - 1");
    if (content_entry_count(definition) > ENTRY_COUNT_MAX)
        diagnostics.error("package", "more than " + std::to_string(ENTRY_COUNT_MAX) + " entries");
}

}  // namespace veyrand::plan
