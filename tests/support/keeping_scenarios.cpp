// Scenarios of the files of the user's that an update keeps: a name the
// update spells otherwise only in letter case beside a file of the user's
// that takes that spelling, and a file of the user's under a name that the
// update adds.
#include "support/update_fixtures.h"

namespace veyrand::test {

namespace {

// ---- Names told apart by letter case alone ---------------------------------------------

// One update beside files of the user's: the installed file it finds, the
// files beside it, and the tree it leaves.
struct SpellingRow {
    const char* name;
    Update update;
    Tree before;
    Tree after;
};

Update respelling(const std::string& target, const std::string& new_name,
                  const std::string& backup = "")
{
    Update u;
    u.target = target;
    u.new_name = new_name;
    u.backup = backup;
    u.old_file = "old";
    u.new_file = "new";
    u.delta = cat({insert("new"), END});
    return u;
}

// Only a host directory holds one DOS name in two spellings. Whatever it
// holds, the installed file that was identified is the one replaced, in
// the directory where it was found, and no other file is touched.
void add_spelling_scenarios()
{
    const SpellingRow rows[] = {
        {"respelled_file_alone_takes_the_new_spelling",
         respelling("README.md", "readme.md"),
         {{"README.md", "old"}},
         {{"readme.md", "new"}}},
        {"respelled_file_beside_the_users_file_of_the_new_spelling",
         respelling("README.md", "readme.md"),
         {{"README.md", "old"}, {"readme.md", "USER NOTES"}},
         {{"README.md", "new"}, {"readme.md", "USER NOTES"}}},
        {"respelled_file_beside_the_users_file_found_first_by_the_new_spelling",
         respelling("README.md", "readme.md"),
         {{"README.md", "old"}, {"README.MD", "USER NOTES"}},
         {{"README.md", "new"}, {"README.MD", "USER NOTES"}}},
        {"respelled_file_with_a_backup_beside_the_users_file",
         respelling("README.md", "readme.md", "README.BAK"),
         {{"README.md", "old"}, {"readme.md", "USER NOTES"}},
         {{"README.md", "new"}, {"README.BAK", "old"}, {"readme.md", "USER NOTES"}}},
        {"respelled_directory_beside_the_users_directory",
         respelling("lib\\A.JS", "LIB\\A.JS"),
         {{"lib/", ""}, {"lib/A.JS", "old"}, {"LIB/", ""}, {"LIB/NOTES.TXT", "mine"}},
         {{"lib/", ""}, {"lib/A.JS", "new"}, {"LIB/", ""}, {"LIB/NOTES.TXT", "mine"}}},
        {"update_with_a_backup_beside_the_users_file_of_another_case",
         respelling("README.md", "README.md", "README.BAK"),
         {{"README.md", "old"}, {"readme.md", "USER NOTES"}},
         {{"README.md", "new"}, {"README.BAK", "old"}, {"readme.md", "USER NOTES"}}},
    };
    for (const SpellingRow& row : rows) {
        Scenario s;
        s.name = row.name;
        s.on_dos = false;
        s.on_dos_kernel = false;
        s.host_names_only = true;
        s.on_windows = false;
        s.package.entries = {entry_of(row.update)};
        s.before = row.before;
        s.after = row.after;
        s.expected_err = complete_run(verifying(row.update.target) + updating(row.update.new_name) +
                                          OK,
                                      summary(0, 0, 0, 0, 1, 0));
        add_scenario(s);
    }
}

// ---- A file of the user's under an added name ------------------------------------------

writer::PackageEntry add_with_backup(const std::string& name, const std::string& backup,
                                     const std::string& data)
{
    writer::PackageEntry e = add_entry(name, data);
    e.record = writer::make_record(ENTRY_ADD, "", backup, name);
    e.record.new_size = (uint32_t)data.size();
    e.record.new_checksum = checksum_of(data);
    return e;
}

// An add replaces whatever file stands under its name. Where the package
// keeps backups, a file that is not the new version goes to the backup
// name first, as an update's installed file does; a file already new, a
// name with nothing under it and a failed addition leave the backup name
// alone. Without kept backups the file is replaced.
Scenario added_over_files(const std::string& name, uint16_t flags)
{
    Scenario s;
    s.name = name;
    s.package.flags = flags;
    bool kept = (flags & PKG_DELETE_BACKUPS) == 0;
    std::string shown;
    auto add = [&](const std::string& file, const writer::PackageEntry& e,
                   const std::string& result) {
        s.package.entries.push_back(e);
        shown += verifying(file) + adding(file) + result;
    };
    // A file of the user's under the added name.
    add("NOTES.TXT", add_with_backup("NOTES.TXT", "NOTES.BAK", "new notes"), OK);
    s.before["NOTES.TXT"] = "USER NOTES";
    s.after["NOTES.TXT"] = "new notes";
    if (kept)
        s.after["NOTES.BAK"] = "USER NOTES";
    // An earlier file under the backup name gives way, as for an update.
    add("INFO.TXT", add_with_backup("INFO.TXT", "INFO.BAK", "new info"), OK);
    s.before["INFO.TXT"] = "user's info";
    s.before["INFO.BAK"] = "earlier";
    s.after["INFO.TXT"] = "new info";
    s.after["INFO.BAK"] = kept ? "user's info" : "earlier";
    // Nothing under the added name: the backup name is not touched.
    add("FRESH.TXT", add_with_backup("FRESH.TXT", "FRESH.BAK", "fresh"), OK);
    s.before["FRESH.BAK"] = "the user's own";
    s.after["FRESH.TXT"] = "fresh";
    s.after["FRESH.BAK"] = "the user's own";
    // A failed addition leaves the file where it stood.
    writer::PackageEntry broken = add_with_backup("BAD.TXT", "BAD.BAK", "broken");
    broken.record.new_checksum ^= 1;
    add("BAD.TXT", broken, ADD_FAILED);
    s.before["BAD.TXT"] = "keep me";
    s.after["BAD.TXT"] = "keep me";
    // The new version already there is only stamped.
    s.package.entries.push_back(add_with_backup("SAME.TXT", "SAME.BAK", "same"));
    shown += verifying("SAME.TXT") + UP_TO_DATE;
    s.before["SAME.TXT"] = "same";
    s.before["SAME.BAK"] = "earlier";
    s.after["SAME.TXT"] = "same";
    s.after["SAME.BAK"] = "earlier";
    s.expected_err = complete_run(shown, summary(0, 0, 3, 0, 0, 1, {"BAD.TXT"}));
    s.expected_status = RESULT_COMPLETE_WITH_FAILURES;
    return s;
}

void add_added_name_scenarios()
{
    add_scenario(added_over_files("adds_keep_replaced_files_as_backups", 0));
    add_scenario(
        added_over_files("adds_replace_files_when_backups_are_deleted", PKG_DELETE_BACKUPS));
}

}  // namespace

void register_keeping_scenarios()
{
    add_spelling_scenarios();
    add_added_name_scenarios();
}

}  // namespace veyrand::test
