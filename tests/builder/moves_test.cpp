// Files that moved or were renamed between the trees: built by the real
// builder with and without moves, run by the real installer on a copy of
// the old tree; the result is the new tree byte for byte, and a package
// with a move is smaller than the same package with a delete and an add.
// Pairing by content fingerprints on its own. (Real version pairs that
// rename files are among those of the package tests.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builder_fixtures.h"
#include "inspect/check.h"
#include "similar/moved_files.h"
#include "similar/similar_files.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

const fs::path PACK = VEYRAND_PACK;

std::string manual(int lines, const char* what) { return numbered_lines(what, 0, lines); }

// A paragraph rewritten in the middle: most of the file stays as it was.
std::string edited(const std::string& s)
{
    return s.substr(0, s.size() / 2) + "a new paragraph\r\n" + s.substr(s.size() / 2 + 40);
}

// The names whose contents differ between two trees, or that only one has:
// a failure shows them rather than every byte of both trees.
std::string differing_names(const Tree& got, const Tree& want)
{
    std::string names;
    for (const auto& [name, content] : got)
        if (!want.count(name) || want.at(name) != content)
            names += name + (want.count(name) ? " (differs) " : " (not wanted) ");
    for (const auto& [name, content] : want)
        if (!got.count(name))
            names += name + " (missing) ";
    return names;
}

class MovesTest : public ::testing::Test {
protected:
    RunResult pack(const std::vector<std::string>& args)
    {
        return run_program(PACK, scratch.path(), "", args);
    }

    // Builds INSTALLER from the trees laid out in old and new; its build run.
    RunResult build(const std::string& installer, const std::vector<std::string>& options)
    {
        fs::remove(scratch / installer);
        std::vector<std::string> args = {"build", "old", "new", "-o", installer};
        args.insert(args.end(), options.begin(), options.end());
        RunResult r = pack(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    void lay_out(const Tree& old_tree, const Tree& new_tree, const Tree& installed)
    {
        for (const char* dir : {"old", "new", "app"})
            fs::remove_all(scratch / dir);
        write_tree(scratch / "old", old_tree);
        write_tree(scratch / "new", new_tree);
        write_tree(scratch / "app", installed);
    }

    uintmax_t size_of(const std::string& installer) { return fs::file_size(scratch / installer); }

    Scratch scratch;
};

struct MoveCase {
    const char* name;
    Tree old_tree;
    Tree new_tree;
    int moved;  // moves the builder is to choose
    std::vector<std::string> options = {};
    Tree also_left = {};  // files the run leaves besides the new tree (backups)
};

std::vector<MoveCase> move_cases()
{
    std::string guide = manual(1500, "guide"), notes = manual(1200, "release notes");
    std::string program = random_text(40000, 1);
    std::string patched = program.substr(0, 20000) + "patch" + program.substr(20010);
    std::string header = manual(30, "licence"), small = manual(6, "note");
    return {
        {"renamed in place, with an edit",
         {{"GUIDE.TXT", guide}},
         {{"HANDBOOK.TXT", edited(guide)}},
         1},
        {"renamed in a directory that stays",
         {{"BIN/", ""}, {"BIN/APP.EXE", program}},
         {{"BIN/", ""}, {"BIN/TOOL.EXE", patched}},
         1},
        {"moved out of a removed directory into new ones",
         {{"OLD/", ""}, {"OLD/GUIDE.TXT", guide}},
         {{"DOC/", ""}, {"DOC/EN/", ""}, {"DOC/EN/GUIDE.TXT", edited(guide)}},
         1},
        {"two moves and an unrelated add side by side",
         {{"A.TXT", guide}, {"B.TXT", notes}},
         {{"SUB/", ""},
          {"SUB/B2.TXT", edited(notes)},
          {"A2.TXT", edited(guide)},
          {"C.BIN", random_text(3000, 9)}},
         2},
        {"renamed unchanged: the installer would take the old file for up to date",
         {{"GUIDE.TXT", guide}},
         {{"HANDBOOK.TXT", guide}},
         0},
        // Every name of a chain or a swap is in both trees, so each goes as
        // an update of its own name (sent whole where nothing is shared),
        // and the name that is in one tree only as a delete or an add.
        {"a chain",
         {{"A.TXT", guide}, {"B.TXT", notes}},
         {{"B.TXT", edited(guide)}, {"C.TXT", edited(notes)}},
         0},
        {"a swap",
         {{"A.TXT", guide}, {"B.TXT", notes}},
         {{"A.TXT", edited(notes)}, {"B.TXT", edited(guide)}},
         0},
        {"not similar enough",
         {{"OLD.BIN", random_text(20000, 2)}},
         {{"NEW.BIN", random_text(20000, 3)}},
         0},
        // Two different files that open alike (a licence, the same imports):
        // a stream between them saves the header, but most of the new file
        // is not the old one's, and a user who deleted the old file would
        // find the whole update refused for it.
        {"unrelated files that share a header",
         {{"SKYBOX.JS", header + random_text(3000, 4)}},
         {{"STORAGE.JS", header + random_text(2000, 5)}},
         0},
        // Related, but the move saves too few bytes to be worth its risk.
        {"a small file renamed with an edit",
         {{"NOTE.TXT", small}},
         {{"NOTES.TXT", edited(small)}},
         0},
        {"a backup rule keeps the old file as the backup",
         {{"GUIDE.TXT", guide}},
         {{"HANDBOOK.TXT", edited(guide)}},
         1,
         {"--backup", ".BAK"},
         {{"GUIDE.BAK", guide}}},
        {"backups deleted",
         {{"GUIDE.TXT", guide}},
         {{"HANDBOOK.TXT", edited(guide)}},
         1,
         {"--backup", ".BAK", "--delete-backups"}},
        {"without the check first and no backup, a delete and an add",
         {{"GUIDE.TXT", guide}},
         {{"HANDBOOK.TXT", edited(guide)}},
         0,
         {"--no-verify-first"}},
        // The search may find the old file in a directory below; the new
        // name then lies in that directory too, which a directory made by
        // the package is not.
        {"searching subdirectories, only within one directory",
         {{"A.TXT", guide}, {"D/", ""}, {"D/X.TXT", notes}},
         {{"B.TXT", edited(guide)}, {"E/", ""}, {"E/X.TXT", edited(notes)}},
         1,
         {"--search-subdirs"}},
    };
}

TEST_F(MovesTest, MovesRebuildTheNewTreeAndCostLessThanADeleteAndAnAdd)
{
    for (const MoveCase& c : move_cases()) {
        SCOPED_TRACE(c.name);
        lay_out(c.old_tree, c.new_tree, c.old_tree);
        RunResult with = build("MOVES.EXE", c.options);
        std::vector<std::string> without_options = c.options;
        without_options.push_back("--no-moves");
        RunResult without = build("PLAIN.EXE", without_options);
        EXPECT_NE(with.out.find(", " + std::to_string(c.moved) + " moved)"), std::string::npos)
            << with.out;
        EXPECT_NE(without.out.find(", 0 moved)"), std::string::npos) << without.out;
        if (c.moved > 0)
            EXPECT_LT(size_of("MOVES.EXE"), size_of("PLAIN.EXE"));
        else
            EXPECT_EQ(size_of("MOVES.EXE"), size_of("PLAIN.EXE"));

        RunResult run = run_program(scratch / "MOVES.EXE", scratch / "app");
        EXPECT_EQ(run.status, 0) << visible(run.err);
        Tree expected = c.new_tree;
        expected.insert(c.also_left.begin(), c.also_left.end());
        EXPECT_EQ(differing_names(read_tree(scratch / "app"), expected), "");

        // Run again, the moved files are found up to date under their new
        // names, and nothing changes.
        RunResult again = run_program(scratch / "MOVES.EXE", scratch / "app");
        EXPECT_EQ(again.status, 0) << visible(again.err);
        EXPECT_EQ(again.err.find("Not Found"), std::string::npos) << visible(again.err);
        EXPECT_EQ(differing_names(read_tree(scratch / "app"), expected), "");
    }
}

// The moved file is identified under its old name like any updated file:
// a customised copy is refused and kept, and nothing else is changed.
TEST_F(MovesTest, ACustomisedOldFileIsRefusedAndKept)
{
    std::string guide = manual(1500, "guide");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        Tree after;
    };
    Tree installed = {{"GUIDE.TXT", "the user's own guide\r\n"}, {"OTHER.TXT", "old other\r\n"}};
    const Case cases[] = {
        {"checked first: nothing is changed", {}, 4, installed},
        {"not checked first, with backups: the rest is carried out",
         {"--no-verify-first", "--backup", ".BAK"},
         5,
         {{"GUIDE.TXT", "the user's own guide\r\n"},
          {"OTHER.TXT", "new other\r\n"},
          {"OTHER.BAK", "old other\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay_out({{"GUIDE.TXT", guide}, {"OTHER.TXT", "old other\r\n"}},
                {{"DOCS/", ""}, {"DOCS/GUIDE.TXT", edited(guide)}, {"OTHER.TXT", "new other\r\n"}},
                installed);
        RunResult built = build("SETUP.EXE", c.options);
        EXPECT_NE(built.out.find(", 1 moved)"), std::string::npos) << built.out;
        RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app");
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find("\r\nVerifying GUIDE.TXT \xF0\xF0\xF0>> Invalid File!"),
                  std::string::npos)
            << visible(run.err);
        EXPECT_NE(run.err.find(failure_report({"GUIDE.TXT"})), std::string::npos)
            << visible(run.err);
        Tree after = c.after;
        if (c.status == 5)
            after["DOCS/"] = "";  // made before the move was refused
        EXPECT_EQ(differing_names(read_tree(scratch / "app"), after), "");
    }
}

TEST_F(MovesTest, ListAndCheckShowAMoveFromItsOldName)
{
    std::string guide = manual(1500, "guide");
    lay_out({{"GUIDE.TXT", guide}}, {{"DOCS/", ""}, {"DOCS/GUIDE.TXT", edited(guide)}},
            {{"GUIDE.TXT", guide}});
    build("SETUP.EXE", {});
    RunResult text = pack({"list", "SETUP.EXE"});
    EXPECT_NE(text.out.find("  1. make-dir DOCS\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  2. update GUIDE.TXT -> DOCS\\GUIDE.TXT (moved)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  3. delete GUIDE.TXT\n"), std::string::npos) << text.out;
    nlohmann::json listed = nlohmann::json::parse(pack({"list", "SETUP.EXE", "--json"}).out);
    ASSERT_EQ(listed["entries"].size(), 3u);
    EXPECT_EQ(listed["entries"][1]["moved"], true);
    EXPECT_EQ(listed["entries"][1]["target_name"], "GUIDE.TXT");
    EXPECT_EQ(listed["entries"][1]["new_name"], "DOCS\\GUIDE.TXT");
    EXPECT_EQ(listed["entries"][2]["moved"], false);

    RunResult found = pack({"check", "SETUP.EXE", "app"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, CHECK_OPENING +
                             "old\tupdate\tGUIDE.TXT\t(moves to DOCS\\GUIDE.TXT: found under its "
                             "old name, as expected)\n");

    // The run counts the move as an update and the old name's removal as a delete.
    RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("\r\nVerifying GUIDE.TXT \r\nUpdating  DOCS\\GUIDE.TXT "),
              std::string::npos)
        << visible(run.err);
    EXPECT_NE(run.err.find("\r\nDeleting  GUIDE.TXT \xF0\xF0\xF0>> Successful!"), std::string::npos)
        << visible(run.err);
    EXPECT_NE(run.err.find(summary(1, 0, 0, 1, 1, 0)), std::string::npos) << visible(run.err);
    // Once moved, the new name holds the new version, which a rerun takes
    // for the update carried out already.
    RunResult moved = pack({"check", "SETUP.EXE", "app"});
    EXPECT_EQ(moved.status, 0);
    EXPECT_EQ(
        moved.out,
        CHECK_OPENING +
            "new\tupdate\tGUIDE.TXT\t(found as DOCS\\GUIDE.TXT)\t(moves to DOCS\\GUIDE.TXT)\n" +
            std::string(inspect::NOTHING_TO_DO));
    EXPECT_EQ(run_program(scratch / "SETUP.EXE", scratch / "app").status, 0);
}

// A name that differs only in letter case (Lib -> lib) is the same name to
// the installer, on MS-DOS and on the host: its file is updated in place and
// identified like any other, so a customised copy is refused with nothing
// changed, where a delete and an add would replace it unchecked. The host
// renames no directory and leaves an unchanged file as it is, so those
// keep their installed spelling; a rebuilt file takes the new one. The
// entries name what lies below a renamed directory as the installed tree
// spells it, so a file added there goes into the installed directory even
// where a directory of the user's takes the new spelling beside it.
TEST_F(MovesTest, ANameRenamedOnlyInLetterCaseIsUpdatedInPlace)
{
    std::string script = manual(1500, "script"), guide = manual(800, "guide");
    Tree old_tree = {{"Lib/", ""},
                     {"Lib/jquery.js", script},
                     {"Lib/keep.js", "kept\r\n"},
                     {"Guide.txt", guide},
                     {"README.TXT", "read me\r\n"}};
    Tree new_tree = {{"lib/", ""},
                     {"lib/jquery.js", edited(script)},
                     {"lib/keep.js", "kept\r\n"},
                     {"lib/added.js", "added\r\n"},
                     {"guide.txt", edited(guide)},
                     {"readme.txt", "read me\r\n"}};
    Tree customised = old_tree;
    customised["Lib/jquery.js"] = "the user's own script\r\n";
    auto with = [](Tree tree, const Tree& more) {
        tree.insert(more.begin(), more.end());
        return tree;
    };
    lay_out(old_tree, new_tree, old_tree);
    RunResult built = build("SETUP.EXE", {});
    EXPECT_NE(built.out.find("Wrote SETUP.EXE: 3 entries (0 directories made, 0 removed; 1 files "
                             "added, 0 deleted, 2 updated, 0 sent whole, 0 moved)"),
              std::string::npos)
        << built.out;
    for (const char* warned : {"warning: Lib: is lib in the new tree: the installer takes the two "
                               "for one directory and renames no directory, so an installed Lib "
                               "keeps that spelling",
                               "warning: README.TXT: is readme.txt in the new tree"})
        EXPECT_NE(built.err.find(warned), std::string::npos) << built.err;
    EXPECT_EQ(built.err.find("keep.js"), std::string::npos) << built.err;

    RunResult listed = pack({"list", "SETUP.EXE"});
    EXPECT_NE(listed.out.find("update Lib\\jquery.js\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("update Guide.txt -> guide.txt (renamed only in letter case: "
                              "the same file)\n"),
              std::string::npos)
        << listed.out;

    struct Run {
        const char* name;
        Tree installed;
        std::string check;
        int status;
        Tree after;
    };
    const std::string guide_in_place = "old\tupdate\tGuide.txt\t(renamed only in letter case to "
                                       "guide.txt: the same file, updated in place)\n";
    const Run runs[] = {
        {"a customised file under the renamed directory", customised,
         "missing\tadd\tLib\\added.js\nneither\tupdate\tLib\\jquery.js\t(the update would fail)\n" +
             guide_in_place,
         4, customised},
        // A host directory may hold the new spelling as a file or directory
        // of the user's beside the installed one: the file found is
        // rebuilt where it was found, and check says which was taken; the
        // added file goes into the installed directory.
        {"a file of the user's under the new spelling",
         with(old_tree, {{"guide.txt", "my guide\r\n"}}),
         "missing\tadd\tLib\\added.js\n"
         "old\tupdate\tLib\\jquery.js\n"
         "old\tupdate\tGuide.txt\t(renamed only in letter case, but guide.txt also names another "
         "file or directory here: Guide.txt, the file found, is updated in place, and guide.txt "
         "is left as it is)\n",
         0,
         {{"Lib/", ""},
          {"Lib/jquery.js", edited(script)},
          {"Lib/keep.js", "kept\r\n"},
          {"Lib/added.js", "added\r\n"},
          {"Guide.txt", edited(guide)},
          {"guide.txt", "my guide\r\n"},
          {"README.TXT", "read me\r\n"}}},
        {"a directory of the user's under the new spelling",
         with(old_tree, {{"lib/", ""}, {"lib/NOTES.TXT", "mine\r\n"}}),
         "missing\tadd\tLib\\added.js\nold\tupdate\tLib\\jquery.js\n" + guide_in_place,
         0,
         {{"Lib/", ""},
          {"Lib/jquery.js", edited(script)},
          {"Lib/keep.js", "kept\r\n"},
          {"Lib/added.js", "added\r\n"},
          {"lib/", ""},
          {"lib/NOTES.TXT", "mine\r\n"},
          {"guide.txt", edited(guide)},
          {"README.TXT", "read me\r\n"}}},
        {"the old version",
         old_tree,
         "missing\tadd\tLib\\added.js\nold\tupdate\tLib\\jquery.js\n" + guide_in_place,
         0,
         {{"Lib/", ""},
          {"Lib/jquery.js", edited(script)},
          {"Lib/keep.js", "kept\r\n"},
          {"Lib/added.js", "added\r\n"},
          {"guide.txt", edited(guide)},
          {"README.TXT", "read me\r\n"}}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        fs::remove_all(scratch / "app");
        write_tree(scratch / "app", r.installed);
        EXPECT_EQ(pack({"check", "SETUP.EXE", "app"}).out, CHECK_OPENING + r.check);
        RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app");
        EXPECT_EQ(run.status, r.status) << visible(run.err);
        EXPECT_EQ(differing_names(read_tree(scratch / "app"), r.after), "");
        if (r.status == 4) {
            EXPECT_NE(run.err.find(failure_report({"Lib\\jquery.js"})), std::string::npos)
                << visible(run.err);
        }
    }
    // Run again on the updated tree: every file is up to date.
    RunResult again = run_program(scratch / "SETUP.EXE", scratch / "app");
    EXPECT_EQ(again.status, 0) << visible(again.err);
    EXPECT_NE(again.err.find(summary(0, 0, 0, 0, 0, 3)), std::string::npos) << visible(again.err);
}

// The rule on what weighing moves of real releases found.
TEST(MoveRule, KeepsAMoveOnlyBetweenRelatedFilesWhereItClearlyPays)
{
    struct Case {
        const char* name;
        similar::MoveFigures figures;  // new size, copied, packed whole, packed stream
        bool kept;
    };
    const Case cases[] = {
        {"two classes that share their imports (larger in the package)",
         {384, 113, 204, 187},
         false},
        {"a module renamed, saving too little (larger in the package)",
         {1001, 579, 489, 333},
         false},
        {"a shader rewritten, a third of it kept", {13009, 5584, 3904, 3266}, true},
        {"a declaration file moved", {6204, 4184, 1675, 1036}, true},
        {"a large file, a tiny part of it saved", {1000000, 990000, 400000, 399000}, false},
        {"a stream that packs larger than the file", {1000, 900, 300, 400}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(move_pays(c.figures), c.kept) << c.name;
}

TEST(SimilarFiles, PairsFilesByTheContentTheyShareWhereverItStands)
{
    auto prints = [](const std::string& s) { return similar::content_fingerprints(bytes_of(s)); };
    std::string a = random_text(20000, 11), b = random_text(20000, 12), c = random_text(20000, 13);
    // a with a prefix and an edit: its content stands at other offsets.
    std::string a2 = "a new header" + a.substr(0, 9000) + "edit" + a.substr(9100);
    std::vector<std::vector<uint64_t>> olds = {prints(b), prints(a), prints(c)};
    std::vector<std::vector<uint64_t>> news = {prints(a2), prints(random_text(20000, 14)),
                                               prints("")};
    std::vector<similar::SimilarPair> pairs = similar::similar_pairs(olds, news);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].old_index, 1u);
    EXPECT_EQ(pairs[0].new_index, 0u);
    EXPECT_GT(pairs[0].shared, 0.9);

    // Content that many old files hold tells them apart from none.
    std::string common = random_text(4000, 15);
    std::vector<std::vector<uint64_t>> boilerplate;
    for (uint32_t k = 0; k < 12; k++)
        boilerplate.push_back(prints(common + random_text(100, 100 + k)));
    EXPECT_TRUE(
        similar::similar_pairs(boilerplate, {prints(common + random_text(4000, 16))}).empty());
    similar::SimilarityLimits keep_all;
    keep_all.common_in = 100;
    keep_all.per_new_file = 2;
    EXPECT_EQ(similar_pairs(boilerplate, {prints(common + random_text(4000, 16))}, keep_all).size(),
              2u);
}

}  // namespace
}  // namespace veyrand::test
