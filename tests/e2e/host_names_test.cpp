// Names that only a host directory can hold: several entries that are one
// name to DOS, told apart by letter case alone.
#include <gtest/gtest.h>

#include "support/update_fixtures.h"

namespace veyrand::test {
namespace {

// The user's directory holds, beside the installed file, a file of their
// own whose name differs from it, from the backup name or from the new
// name only in letter case. Whichever of them comes first in byte order,
// the entry updates the file its name finds (the exact spelling where there
// is one), the user's file stays as it was, and nothing is left under a
// temporary name.
TEST(HostNames, UpdateBesideAFileOfTheSameNameInAnotherCase)
{
    struct Row {
        const char* label;
        Tree before;
        const char* target;
        const char* backup;
        const char* new_name;
        Tree after;
    } rows[] = {
        {"exact name first in byte order",
         {{"README.md", "old"}, {"readme.md", "notes"}},
         "README.md",
         "",
         "",
         {{"README.md", "new"}, {"readme.md", "notes"}}},
        {"exact name second in byte order",
         {{"README.md", "notes"}, {"readme.md", "old"}},
         "readme.md",
         "",
         "",
         {{"README.md", "notes"}, {"readme.md", "new"}}},
        {"no exact name, the installed file folded first",
         {{"Readme.md", "old"}, {"readme.md", "notes"}},
         "README.md",
         "",
         "",
         {{"README.md", "new"}, {"readme.md", "notes"}}},
        {"backup name held in two cases",
         {{"README.md", "old"}, {"README.BAK", "earlier"}, {"readme.bak", "notes"}},
         "README.md",
         "README.BAK",
         "",
         {{"README.md", "new"}, {"README.BAK", "old"}, {"readme.bak", "notes"}}},
        {"new name held in two cases",
         {{"OLD.md", "old"}, {"NEW.md", "stale"}, {"new.md", "notes"}},
         "OLD.md",
         "",
         "NEW.md",
         {{"OLD.md", "old"}, {"NEW.md", "new"}, {"new.md", "notes"}}},
    };
    for (const Row& row : rows) {
        Scratch scratch;
        fs::path app = scratch / "app";
        write_tree(app, row.before);
        writer::PackageDefinition package;
        Update u;
        u.target = row.target;
        u.backup = row.backup;
        u.new_name = row.new_name;
        u.old_file = "old";
        u.new_file = "new";
        u.delta = cat({insert("new"), END});
        package.entries = {entry_of(u)};
        fs::path installer = make_installer(package, scratch / "INSTALL");
        RunResult run = run_program(installer, app);
        std::string placed = *row.new_name != 0 ? row.new_name : row.target;
        EXPECT_EQ(visible(run.err),
                  visible(complete_run(verifying(row.target) + updating(placed) + OK,
                                       summary(0, 0, 0, 0, 1, 0))))
            << row.label;
        EXPECT_EQ(run.status, 0) << row.label;
        EXPECT_EQ(read_tree(app), row.after) << row.label;
    }
}

}  // namespace
}  // namespace veyrand::test
