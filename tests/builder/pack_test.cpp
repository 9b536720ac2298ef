// veyrand-pack end to end: build an installer from two trees, run the real
// installer on a copy of the old tree and compare the result with the new
// tree byte for byte and by file dates; the refusals and warnings of the
// checks before building; what list and check print.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

#include "builder_fixtures.h"
#include "inputs/tree.h"
#include "support/e2e.h"
#include "support/update_fixtures.h"

namespace veyrand::test {
namespace {

// Writes small trees of files into a scratch directory, runs the builder and often the installer
// it made, and judges them by exit status, printed text and the files left on disk. round_trip is
// the common path: it lays out and dates old, new and app, builds SETUP.EXE and runs it in app,
// after which expect_new_tree reads app back. The two work through the fixture's scratch
// directory, so expect_new_tree has meaning only after round_trip. Tests of refused builds call
// pack directly, because round_trip expects the build to exit with 0.
const fs::path PACK = VEYRAND_PACK;

// Flips two bytes at each of a scatter of places and keeps the length, so the result still shares
// long runs with the input and a delta can pay. XOR with a value other than zero changes a byte
// for certain, and the fixed seed gives the same edits on each run. A string of three bytes or
// fewer comes back unchanged.
std::string edited(std::string s, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Places lie 200 to 2199 bytes apart, so 300000 bytes get about 250 edits. The bound of at + 3
    // keeps the second byte, at + 2, inside the string.
    for (size_t at = rng() % 500; at + 3 < s.size(); at += 200 + rng() % 2000)
        s[at] ^= 0x5A, s[at + 2] ^= 0x33;
    return s;
}

std::map<std::string, std::pair<uint16_t, uint16_t>> dos_dates(const fs::path& root)
{
    std::map<std::string, std::pair<uint16_t, uint16_t>> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            uint16_t t, d;
            host::dos_time_of(system::modification_time(e.path()), &t, &d);
            out[fs::relative(e.path(), root).generic_string()] = {d, t};
        }
    return out;
}

// GoogleTest makes a new fixture for each TEST_F, so scratch and built start afresh per test, but
// not per case of a table. Tests that loop over cases with different trees therefore remove the
// old directories themselves.
class PackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installer and veyrand-pack run with TZ=UTC; so do the dates here.
        setenv("TZ", "UTC", 1);
        // setenv changes only the variable. tzset makes the C library take the zone up at once,
        // which matters because localtime_r need not look at TZ by itself.
        tzset();
    }

    // Runs the builder in the scratch directory, so plain names such as old, new and SETUP.EXE in
    // the arguments mean the files there. The exit status is left to the caller, since many tests
    // want a failure.
    RunResult pack(const std::vector<std::string>& args)
    {
        return run_program(PACK, scratch.path(), "", args);
    }

    // Lays out both trees, builds with extra, runs the installer on a copy
    // of the old tree (or of installed, when given) and returns its run.
    RunResult round_trip(const Tree& old_tree, const Tree& new_tree,
                         const std::vector<std::string>& extra = {},
                         const Tree* installed = nullptr)
    {
        write_tree(scratch / "old", old_tree);
        write_tree(scratch / "new", new_tree);
        // The times are set after the writing, which would otherwise leave the current time on the
        // files. Old and app get a date in 2017 and new one in 2023, so a file in app with the
        // 2023 date can only have been stamped by the installer.
        set_times(scratch / "old", 1500000000);
        set_times(scratch / "new", 1700000001);
        // installed stands for a user's directory that is no longer the old tree, such as one with
        // a customised or serialised file. The builder does not get to see it, as only old and new
        // are named in the build.
        write_tree(scratch / "app", installed ? *installed : old_tree);
        set_times(scratch / "app", 1500000000);
        fs::remove(scratch / "SETUP.EXE");  // an existing installer is replaced only with --force
        std::vector<std::string> args = {"build", "old", "new", "-o", "SETUP.EXE"};
        args.insert(args.end(), extra.begin(), extra.end());
        // Kept in the fixture because the return value is the installer's run, and tests also want
        // the builder's summary and warnings.
        built = pack(args);
        // ASSERT_EQ works only in functions that return void. A failed build is therefore recorded
        // here, and the function still goes on to the run.
        EXPECT_EQ(built.status, 0) << built.err;
        return run_program(scratch / "SETUP.EXE", scratch / "app");
    }

    // The installer's result equals the new tree, and every file it wrote
    // has the new version's date.
    void expect_new_tree(const Tree& old_tree, const Tree& new_tree)
    {
        // Compares whole trees, so a file left over from the old version fails as surely as a
        // missing or wrong one.
        EXPECT_EQ(read_tree(scratch / "app"), new_tree);
        auto got = dos_dates(scratch / "app");
        auto want = dos_dates(scratch / "new");
        for (const auto& [name, content] : new_tree) {
            // A name that ends in a slash is a directory, and dos_dates has no entry for it.
            if (name.back() == '/')
                continue;
            // An unchanged file makes no entry, so in app it keeps the 2017 date while its twin in
            // new has the 2023 one. Comparing the two would fail on a correct run.
            auto before = old_tree.find(name);
            if (before != old_tree.end() && before->second == content)
                continue;  // unchanged: not written
            // Indexing a map adds a missing name with a pair of zeros, so a file that was not
            // written shows up as a mismatch and does not throw.
            EXPECT_EQ(got[name], want[name]) << name;
        }
    }

    Scratch scratch;
    // Set by round_trip alone. After a direct call to pack it still describes the earlier build,
    // or nothing if there was none.
    RunResult built;
};

// One row of the table: round_trip takes the trees and options, and summary_part is searched for
// in what the builder prints, so it may be just the piece of the line that the case is about.
struct RoundTrip {
    const char* name;
    Tree old_tree;
    Tree new_tree;
    std::vector<std::string> options;
    const char* summary_part;  // a piece of the build summary
};

std::vector<RoundTrip> round_trips()
{
    std::string binary = random_text(300000, 1);
    std::string text = numbered_lines("manual", 0, 2000);
    std::string text2 = text.substr(0, 20000) + "a new paragraph\r\n" + text.substr(20500);
    return {
        {"every entry type",
         {{"A.TXT", "first version\n"},
          {"SAME.TXT", "unchanged\n"},
          {"GONE.TXT", "removed\n"},
          {"OLD/", ""},
          {"OLD/X.TXT", "in a removed directory\n"},
          {"DEEP/", ""},
          {"DEEP/ER/", ""},
          {"DEEP/ER/Z.TXT", "deepest\n"},
          {"KEEP/", ""},
          {"KEEP/MANUAL.TXT", text},
          {"PROG.EXE", binary}},
         {{"A.TXT", "second version, longer\n"},
          {"SAME.TXT", "unchanged\n"},
          {"C.TXT", "added\n"},
          {"NEW/", ""},
          {"NEW/SUB/", ""},
          {"NEW/SUB/Y.TXT", "in new directories\n"},
          {"KEEP/", ""},
          {"KEEP/MANUAL.TXT", text2},
          {"PROG.EXE", edited(binary, 2)}},
         {},
         "2 directories made, 3 removed; 2 files added, 3 deleted, 2 updated, 1 sent whole"},
        {"a file becomes a directory and a directory a file",
         {{"THING", "a file\n"}, {"PLACE/", ""}, {"PLACE/IN.TXT", "inside\n"}},
         {{"THING/", ""}, {"THING/IN.TXT", "now a directory\n"}, {"PLACE", "now a file\n"}},
         {},
         "1 directories made, 1 removed; 2 files added, 2 deleted"},
        {"empty files",
         {{"E1.TXT", ""}, {"E2.TXT", "will be emptied\n"}},
         {{"E1.TXT", "was empty\n"}, {"E2.TXT", ""}, {"E3.TXT", ""}},
         {},
         "files added"},
        {"unrelated content goes whole",
         {{"DATA.BIN", random_text(5000, 3)}},
         {{"DATA.BIN", random_text(5000, 4)}},
         {},
         "1 sent whole"},
        {"sent whole on request, the pattern in another letter case",
         {{"A.TXT", text}},
         {{"A.TXT", text2}},
         {"--send-whole", "*.txt"},
         "0 files added, 0 deleted, 0 updated, 1 sent whole"},
        {"options that change nothing in the result",
         {{"A.TXT", text}, {"B.TXT", "b\n"}},
         {{"A.TXT", text2}, {"B.TXT", "bb\n"}},
         {"--verify-first", "--search-subdirs", "--notice", "First line", "--notice", "Second line",
          "--description", "A test update"},
         "1 updated, 1 sent whole"},
    };
}

// Packed by zstd, as a host stub's package is by default, and by lh5.
TEST_F(PackTest, RoundTripsGiveTheNewTreeByteForByteAndByDate)
{
    for (const char* packing : {"zstd", "lh5"})
        for (RoundTrip c : round_trips()) {
            SCOPED_TRACE(std::string(c.name) + ", " + packing);
            fs::remove_all(scratch / "old");
            fs::remove_all(scratch / "new");
            fs::remove_all(scratch / "app");
            c.options.insert(c.options.end(), {"--packing", packing});
            RunResult run = round_trip(c.old_tree, c.new_tree, c.options);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(built.out.find(c.summary_part), std::string::npos) << built.out;
            expect_new_tree(c.old_tree, c.new_tree);
        }
}

// A host stub's package is packed by zstd unless lh5 is asked for, on the
// command line or in the manifest; the MS-DOS stub's by lh5, and zstd is
// refused for it. list says which.
TEST_F(PackTest, PackingFollowsTheStubUnlessAskedAndListSaysIt)
{
    std::string text;
    for (int k = 0; k < 3000; k++)
        text += "line " + std::to_string(k % 700) + " of the manual\r\n";
    write_tree(scratch / "old", {{"A.TXT", "old\n"}});
    write_tree(scratch / "new", {{"A.TXT", "new\n"}, {"MANUAL.TXT", text}});
    write_tree(scratch.path(), {{"lh5.toml", "packing = \"lh5\"\n"},
                                {"zstd.toml", "packing = \"zstd\"\n"},
                                {"gzip.toml", "packing = \"gzip\"\n"}});
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* listed;  // the list's packing, or a piece of the error
    } cases[] = {
        {{}, 0, "zstd"},
        {{"--packing", "lh5"}, 0, "lh5"},
        {{"--manifest", "lh5.toml"}, 0, "lh5"},
        {{"--manifest", "lh5.toml", "--packing", "zstd"}, 0, "zstd"},
        {{"--stub", "dos"}, 0, "lh5"},
        {{"--stub", "dos", "--packing", "zstd"}, 2, "the MS-DOS stub reads lh5 packing alone"},
        {{"--stub", "dos", "--manifest", "zstd.toml"}, 2, "the MS-DOS stub reads lh5 packing"},
        {{"--manifest", "gzip.toml"}, 2, "takes \"zstd\" or \"lh5\", not \"gzip\""},
        {{"--packing", "gzip"}, 2, "takes \"zstd\" or \"lh5\", not \"gzip\""},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& o : c.options)
            what += o + " ";
        SCOPED_TRACE(what);
        fs::remove(scratch / "SETUP.EXE");
        std::vector<std::string> args = {"build", "old", "new", "-o", "SETUP.EXE"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult b = pack(args);
        ASSERT_EQ(b.status, c.status) << b.err;
        if (c.status != 0) {
            EXPECT_NE(b.err.find(c.listed), std::string::npos) << b.err;
            EXPECT_FALSE(fs::exists(scratch / "SETUP.EXE"));
            continue;
        }
        RunResult json = pack({"list", "SETUP.EXE", "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        nlohmann::json listed = nlohmann::json::parse(json.out);
        EXPECT_EQ(listed["packing"], c.listed);
        RunResult list = pack({"list", "SETUP.EXE"});
        EXPECT_NE(list.out.find(std::string("Packing     ") + c.listed), std::string::npos)
            << list.out;
    }
}

// Each update stream takes the smaller of its forms: a program whose parts
// moved a prefix frame, which may refer to any byte of the old file, a small
// change to a text a delta stream. Two programs that take in the same new
// part cost less as two delta streams, packed side by side, than as two
// frames, though each frame alone is the smaller. list counts them, check
// reads the package, the installer rebuilds them; lh5 packing has delta
// streams alone.
TEST_F(PackTest, EachUpdateStreamTakesTheSmallerForm)
{
    std::string text;
    for (int k = 0; k < 2000; k++)
        text += "line " + std::to_string(k) + " of the manual\r\n";
    std::string edited = text;
    edited.replace(20000, 4, "LINE");
    std::string head = pattern(30000, 1), middle = pattern(20000, 2), tail = pattern(40000, 3);
    std::string moved_tail = tail;
    moved_tail.replace(1000, 6, "EDITED");
    Tree old_tree{{"PROG.BIN", head + middle + tail}, {"MANUAL.TXT", text}};
    Tree new_tree{{"PROG.BIN", moved_tail + head + middle}, {"MANUAL.TXT", edited}};
    // The shared part: text, which each frame codes with tables of its own.
    std::string shared = pattern(30000, 99);
    Tree old_pair, new_pair;
    for (uint32_t k : {1u, 2u}) {
        std::string name = "P" + std::to_string(k) + ".BIN";
        std::string front = pattern(6000, 10 + k), back = pattern(30000, 20 + k);
        old_pair[name] = front + back;
        new_pair[name] = back + shared + front;
    }
    struct Case {
        const char* what;
        const Tree& old_tree;
        const Tree& new_tree;
        std::vector<std::string> options;
        unsigned frames, deltas;
    } cases[] = {{"zstd", old_tree, new_tree, {}, 1, 1},
                 {"lh5", old_tree, new_tree, {"--packing", "lh5"}, 0, 0},
                 {"a part both take in", old_pair, new_pair, {}, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scratch / "old");
        fs::remove_all(scratch / "new");
        fs::remove_all(scratch / "app");
        RunResult run = round_trip(c.old_tree, c.new_tree, c.options);
        EXPECT_EQ(run.status, 0) << run.err;
        expect_new_tree(c.old_tree, c.new_tree);
        RunResult json = pack({"list", "SETUP.EXE", "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        nlohmann::json listed = nlohmann::json::parse(json.out);
        EXPECT_EQ(listed["prefix_frames"], c.frames);
        EXPECT_EQ(listed["delta_streams"], c.deltas);
        RunResult checked = pack({"check", "SETUP.EXE", "old"});
        EXPECT_EQ(checked.status, 0) << checked.err;
    }
    // Each of the pair alone is a frame.
    Tree one_old{{"P1.BIN", old_pair["P1.BIN"]}}, one_new{{"P1.BIN", new_pair["P1.BIN"]}};
    fs::remove_all(scratch / "old");
    fs::remove_all(scratch / "new");
    fs::remove_all(scratch / "app");
    RunResult run = round_trip(one_old, one_new);
    EXPECT_EQ(run.status, 0) << run.err;
    RunResult list = pack({"list", "SETUP.EXE"});
    EXPECT_NE(list.out.find("update streams: 1 prefix frame, 0 delta streams\n"), std::string::npos)
        << list.out;
}

// Files of a kind stand together whatever directory holds them, by their
// names read from the end, while deletes, removed and made directories keep
// the places the installer needs.
TEST_F(PackTest, FilesOfAKindStandTogetherInTheInstallersOrder)
{
    Tree old_tree{{"GONE/", ""}, {"GONE/X.TXT", "x\n"}, {"Z.EXE", "old program\n"}};
    Tree new_tree{{"DOCS/", ""},
                  {"DOCS/B.TXT", "b\n"},
                  {"DOCS/C.EXE", "c\n"},
                  {"LIB/", ""},
                  {"LIB/A.TXT", "a\n"},
                  {"LIB/A.MIN.TXT", "a, shorter\n"},
                  {"Z.EXE", "new program\n"}};
    // The trees mix deletes, directories, adds and an update, so that the expected list can show
    // which of them are sorted by kind and which hold a place of their own.
    RunResult run = round_trip(old_tree, new_tree);
    EXPECT_EQ(run.status, 0) << run.err;
    expect_new_tree(old_tree, new_tree);
    RunResult json = pack({"list", "SETUP.EXE", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json listed = nlohmann::json::parse(json.out);
    std::vector<std::string> order;
    // A delete or remove-dir entry has an empty new_name, so its target_name is shown instead. The
    // others are listed by the name they write.
    for (const auto& e : listed["entries"])
        order.push_back(
            e["type"].get<std::string>() + " " +
            (e["new_name"] == "" ? e["target_name"] : e["new_name"]).get<std::string>());
    // Read from the end, C.EXE and Z.EXE begin with EXE and come before the names that begin with
    // TXT. Among those, A.TXT, B.TXT and A.MIN.TXT differ first at A, B and N, which gives their
    // order. Adds and updates are mixed freely. GONE is removed only after its file is deleted,
    // and both new directories are made before a file goes into them.
    EXPECT_EQ(order, (std::vector<std::string>{"delete GONE\\X.TXT", "remove-dir GONE",
                                               "make-dir DOCS", "make-dir LIB", "add DOCS\\C.EXE",
                                               "update Z.EXE", "add LIB\\A.TXT", "add DOCS\\B.TXT",
                                               "add LIB\\A.MIN.TXT"}));
}

TEST_F(PackTest, WithoutFileTimesWrittenFilesKeepTheTimeOfWriting)
{
    Tree old_tree = {{"A.TXT", "one\n"}};
    Tree new_tree = {{"A.TXT", "two\n"}, {"B.TXT", "new\n"}};
    RunResult run = round_trip(old_tree, new_tree, {"--no-file-times"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Must come before the date checks: a missing file would read as a pair of zeros there, which
    // differs from the stamped date too and would pass.
    EXPECT_EQ(read_tree(scratch / "app"), new_tree);
    auto got = dos_dates(scratch / "app");
    auto stamped = dos_dates(scratch / "new");
    // The new tree is dated 2023, so any file written and left unstamped has a later date than
    // that. Both an updated and an added file are looked at.
    EXPECT_NE(got["A.TXT"], stamped["A.TXT"]);
    EXPECT_NE(got["B.TXT"], stamped["B.TXT"]);
}

TEST_F(PackTest, BackupsKeepTheOldVersionUnlessDeleted)
{
    Tree old_tree = {{"PROG.EXE", "old program\n"}, {"SUB/", ""}, {"SUB/LIB.DLL", "old library\n"}};
    Tree new_tree = {{"PROG.EXE", "new program\n"}, {"SUB/", ""}, {"SUB/LIB.DLL", "new library\n"}};
    // A rule that is only an extension replaces the file's own and keeps its directory, so
    // SUB/LIB.DLL is backed up as SUB/LIB.BAK.
    RunResult run = round_trip(old_tree, new_tree, {"--backup", ".BAK"});
    EXPECT_EQ(run.status, 0) << run.err;
    Tree with_backups = new_tree;
    with_backups["PROG.BAK"] = "old program\n";
    with_backups["SUB/LIB.BAK"] = "old library\n";
    EXPECT_EQ(read_tree(scratch / "app"), with_backups);

    // Clears the .BAK files of the first run, which the second package knows nothing of and would
    // leave behind. The old and new trees are simply written again with the same content.
    fs::remove_all(scratch / "app");
    // The same idea spelled as a template: SUB/LIB.DLL would be kept as SUB/LIB.OLD. As the
    // backups are deleted again, the result is the new tree with nothing beside it.
    run = round_trip(old_tree, new_tree, {"--backup", "{dir}{stem}.OLD", "--delete-backups"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_tree(scratch / "app"), new_tree);
}

// The serial number a user's copy holds at offset 64 survives the update,
// moved to where the new version keeps it.
TEST_F(PackTest, KeptRegionCarriesTheInstalledBytesOver)
{
    std::string old_prog = random_text(4000, 5);
    // The eight letters of "inserted" go in at offset 10, so what stood at 64 in the old version
    // stands at 72 in the new. The edits after it make sure that the update has real work to do
    // around the region.
    std::string new_prog = old_prog.substr(0, 10) + "inserted" + edited(old_prog.substr(10), 6);
    Tree old_tree = {{"PROG.EXE", old_prog}};
    Tree new_tree = {{"PROG.EXE", new_prog}};
    std::string users = old_prog;
    users.replace(64, 16, "SERIAL0123456789");
    Tree installed = {{"PROG.EXE", users}};
    // The option names the file, the old offset, the new offset and the length. The installed file
    // differs from the old version in exactly those 16 bytes, and still has to be accepted as the
    // old version.
    RunResult run = round_trip(old_tree, new_tree, {"--keep", "PROG.EXE:64:72:16"}, &installed);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected = new_prog;
    // Just the 16 bytes at 72 come from the user's file. Whatever the new version holds there is
    // overwritten, and all else must be the new version's.
    expected.replace(72, 16, users.substr(64, 16));
    EXPECT_EQ(read_tree(scratch / "app")["PROG.EXE"], expected);
}

TEST_F(PackTest, QuietUpdatesPassOverCustomisedFiles)
{
    Tree old_tree = {{"APP.CFG", "colour=7\n"}, {"APP.EXE", "v1"}};
    Tree new_tree = {{"APP.CFG", "colour=7\nsound=1\n"}, {"APP.EXE", "v2"}};
    Tree installed = {{"APP.CFG", "colour=2 (the user's choice)\n"}, {"APP.EXE", "v1"}};
    RunResult run = round_trip(old_tree, new_tree, {"--quiet-update", "*.CFG"}, &installed);
    // Status 0 is the point: the same mismatch in an ordinary update ends the run with 4 or 5.
    // APP.EXE must still be updated, so passing over one file does not stop the others.
    EXPECT_EQ(run.status, 0) << run.err;
    Tree expected = new_tree;
    expected["APP.CFG"] = installed["APP.CFG"];
    EXPECT_EQ(read_tree(scratch / "app"), expected);
}

// A changed file that goes whole is an update entry all the same: a user's
// customised copy is refused as the wrong version, never overwritten.
TEST_F(PackTest, ChangedFilesSentWholeAreStillIdentified)
{
    struct Case {
        const char* name;
        const char* file;
        Tree old_tree, new_tree;
        std::vector<std::string> options;
        int status;
    };
    // Two thousand equal bytes before a one-digit change would make a tiny delta, so when this
    // file goes whole it is because the option asked for it.
    std::string settings(2000, '#');
    // The status tells when the refusal came. With the check first, which is also what happens
    // when no option is given, the run stops with 4 before it changes anything. Without it, the
    // mismatch is met while the entries are carried out, and the status is 5.
    std::vector<Case> cases = {
        {"asked for",
         "APP.CFG",
         {{"APP.CFG", settings + "a=1\n"}},
         {{"APP.CFG", settings + "a=2\n"}},
         {"--send-whole", "*.CFG"},
         4},
        {"no delta is smaller",
         "DATA.BIN",
         {{"DATA.BIN", random_text(5000, 3)}},
         {{"DATA.BIN", random_text(5000, 4)}},
         {},
         4},
        {"without the check first",
         "APP.CFG",
         {{"APP.CFG", settings + "a=1\n"}},
         {{"APP.CFG", settings + "a=2\n"}},
         {"--send-whole", "*.CFG", "--no-verify-first"},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* dir : {"old", "new", "app"})
            fs::remove_all(scratch / dir);
        Tree installed = {{c.file, "customised by the user\n"}};
        RunResult run = round_trip(c.old_tree, c.new_tree, c.options, &installed);
        EXPECT_NE(built.out.find("0 updated, 1 sent whole"), std::string::npos) << built.out;
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("Invalid File!"), std::string::npos) << run.err;
        // The customised file is the only one in app, so equality also shows that no backup,
        // partial or temporary file was left beside it.
        EXPECT_EQ(read_tree(scratch / "app"), installed);
        RunResult listed = pack({"list", "SETUP.EXE"});
        EXPECT_NE(listed.out.find(std::string("1. update ") + c.file), std::string::npos)
            << listed.out;
    }
}

struct Refusal {
    const char* name;
    Tree new_tree;
    std::vector<std::string> options;
    const char* message;
    Tree old_tree = {{"A.TXT", "old"}};
    std::vector<std::string> trees = {"old", "new"};
    // Lays out what a tree of strings cannot hold, in the scratch directory.
    std::function<void(const fs::path&)> prepare = {};
};

TEST_F(PackTest, ChecksRefuseWhatTheInstallerCannotCarryOut)
{
    std::string dir40(40, 'd'), name100(100, 'n');
    std::vector<Refusal> cases = {
        {"name over 127",
         {{dir40 + "/", ""},
          {dir40 + "/" + dir40 + "/", ""},
          {dir40 + "/" + dir40 + "/" + name100, "x"}},
         {},
         "names hold at most 127"},
        {"searched name over 79",
         {{dir40 + "/", ""}, {dir40 + "/" + dir40 + ".TXT", "x"}},
         {},
         "paths of at most 79"},
        {"listed directory over 12",
         {{"LONGDIRECTORY/", ""}, {"LONGDIRECTORY/A.TXT", "x"}},
         {"--search-subdirs"},
         "directory name is longer than 12"},
        {"letter case clash",
         {{"Readme.txt", "a"}, {"README.TXT", "b"}},
         {},
         "only in letter case"},
        {"not 8.3 for MS-DOS",
         {{"long-name.text", "x"}},
         {"--stub", "dos"},
         "not an MS-DOS 8.3 name, which the MS-DOS installer needs; rename it, or leave it out "
         "with --exclude"},
        {"device name for MS-DOS",
         {{"AUX.C", "x"}},
         {"--stub", "dos"},
         "AUX.C: is the name of an MS-DOS device, which MS-DOS opens in place of any file of "
         "that name; rename it, or leave it out with --exclude"},
        {"device directory for MS-DOS",
         {{"lpt1/", ""}, {"lpt1/A.TXT", "x"}},
         {"--stub", "dos"},
         "lpt1: is the name of an MS-DOS device"},
        {"the clock device for MS-DOS",
         {{"clock$.txt", "x"}},
         {"--stub", "dos"},
         "clock$.txt: is the name of an MS-DOS device"},
        {"kept region past the end",
         {{"A.TXT", "short"}},
         {"--keep", "A.TXT:0:0:100"},
         "kept region"},
        {"description too long",
         {{"A.TXT", "x"}},
         {"--description", std::string(67, 'x')},
         "at most 66 fit"},
        {"password on the command line",
         {{"A.TXT", "x"}},
         {"--password", "secret"},
         "--password-file"},
        {"unknown option", {{"A.TXT", "x"}}, {"--frobnicate"}, "unknown option --frobnicate"},
        {"a manifest that is not there",
         {{"A.TXT", "x"}},
         {"--manifest", "nosuch.toml"},
         "nosuch.toml: the manifest does not exist"},
        {"backup over an unchanged file",
         {{"A.TXT", "new"}, {"A.BAK", "the user's"}},
         {"--backup", ".BAK"},
         "backup name A.BAK is the old tree's file A.BAK",
         {{"A.TXT", "old"}, {"A.BAK", "the user's"}}},
        {"backup over an added file",
         {{"A.TXT", "new"}, {"a.bak", "x"}},
         {"--backup", ".BAK"},
         "backup name A.BAK is the new tree's file a.bak"},
        {"backup rule with an unknown part",
         {{"A.TXT", "new"}},
         {"--backup", "{nope}"},
         "{nope} is none of {dir} {name} {stem} {ext}"},
        {"second kept region for a file",
         {{"A.TXT", "new"}},
         {"--keep", "A.TXT:0:0:1", "--keep", "a.txt:1:1:1"},
         "has a second kept region"},
        {"updated name not 8.3 for MS-DOS",
         {{"long-name.text", "b"}},
         {"--stub", "dos"},
         "long-name.text: is not an MS-DOS 8.3 name, which the MS-DOS",
         {{"long-name.text", "a"}}},
        {"backup name not 8.3 for MS-DOS",
         {{"A.TXT", "new"}},
         {"--stub", "dos", "--backup", "{stem}.BACKUP"},
         "backup A.BACKUP: is not an MS-DOS 8.3 name, which the MS-DOS"},
        {"deleted name over 79 for MS-DOS",
         {{"A.TXT", "old"}},
         {"--stub", "dos"},
         "paths of at most 79",
         {{"A.TXT", "old"}, {"D/", ""}, {"D/" + name100.substr(0, 80), "x"}}},
        {"stub that is no file",
         {{"A.TXT", "x"}},
         {"--stub", "win"},
         "--stub takes a stub's name (dos, linux-x86-64, linux-arm64, windows) or its file; win is "
         "no "
         "file"},
        {"verify first both ways",
         {{"A.TXT", "x"}},
         {"--verify-first", "--no-verify-first"},
         "contradict"},
        {"old version of the size that marks no old file",
         {{"BIG.DAT", "small now"}},
         {},
         "old/BIG.DAT: is 4294967295 bytes, the size that tells the installer there is no old "
         "file; an old version holds at most 4294967294 bytes",
         {},
         {"old", "new"},
         [](const fs::path& at) {
             std::ofstream(at / "old" / "BIG.DAT").close();
             fs::resize_file(at / "old" / "BIG.DAT", 0xFFFFFFFFu);  // sparse: no disk taken
         }},
        {"old tree inside the new one",
         {{"A.TXT", "new"}, {"PREV/", ""}, {"PREV/A.TXT", "old"}},
         {},
         "new/PREV lies inside the new tree new",
         {},
         {"new/PREV", "new"}},
        {"new tree inside the old one",
         {{"A.TXT", "new"}},
         {},
         "old/NEXT lies inside the old tree old",
         {{"A.TXT", "old"}, {"NEXT/", ""}, {"NEXT/A.TXT", "new"}},
         {"old", "old/NEXT"}},
        {"password file that never ends",
         {{"A.TXT", "x"}},
         {"--password-file", "/dev/zero"},
         "/dev/zero: the password file is not an ordinary file"},
        {"password file that is a pipe",
         {{"A.TXT", "x"}},
         {"--password-file", "pipe"},
         "pipe: the password file is not an ordinary file",
         {{"A.TXT", "old"}},
         {"old", "new"},
         [](const fs::path& at) { mkfifo((at / "pipe").c_str(), 0600); }},
        {"manifest that is a directory",
         {{"A.TXT", "x"}},
         {"--manifest", "old"},
         "old: the manifest is not an ordinary file"},
        {"manifest that never ends",
         {{"A.TXT", "x"}},
         {"--manifest", "/dev/zero"},
         "/dev/zero: the manifest is not an ordinary file"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "old");
        fs::remove_all(scratch / "new");
        fs::remove(scratch / "SETUP.EXE");
        fs::remove(scratch / "pipe");
        write_tree(scratch / "old", c.old_tree);
        write_tree(scratch / "new", c.new_tree);
        if (c.prepare)
            c.prepare(scratch.path());
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), c.trees.begin(), c.trees.end());
        args.insert(args.end(), {"-o", "SETUP.EXE"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = pack(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(scratch / "SETUP.EXE"));
    }
}

// A stub is taken by its name or its file, and list and check name it and
// the system it runs on; a file that is none of the stubs is refused,
// since the installer built on it would run that program in place of the
// update: any other program, a damaged stub, or no program at all.
TEST_F(PackTest, StubsAreTakenByNameOrFileAndAnyOtherFileIsRefused)
{
    write_tree(scratch / "old", {{"A.TXT", "old"}});
    write_tree(scratch / "new", {{"A.TXT", "new"}});
    const fs::path bin = PACK.parent_path();
    struct Named {
        const char* name;
        const char* file;
        const char* platform;
    };
    const Named named[] = {
        {"dos", "INSTALL.EXE", "MS-DOS on a 386 or later"},
        {"linux-x86-64", "veyrand-install", "Linux on x86-64"},
        {"linux-arm64", "veyrand-install-arm64", "Linux on arm64"},
        {"windows", "veyrand-install-windows.exe", "64-bit Windows"},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.name);
        // The arm64 and Windows stubs are built where their cross tools are
        // (scripts/setup.sh).
        if (!fs::exists(bin / n.file))
            continue;
        std::string by_name = std::string(n.name) + ".EXE", by_file = std::string(n.name) + "-file";
        fs::copy_file(bin / n.file, scratch / n.file, fs::copy_options::overwrite_existing);
        ASSERT_EQ(pack({"build", "old", "new", "-o", by_name, "--stub", n.name}).status, 0);
        ASSERT_EQ(pack({"build", "old", "new", "-o", by_file, "--stub", n.file}).status, 0);
        EXPECT_EQ(writer::read_file_bytes(scratch / by_name),
                  writer::read_file_bytes(scratch / by_file));
        EXPECT_NE(
            pack({"list", by_name})
                .out.find("\nStub        " + std::string(n.name) + ", for " + n.platform + "\n"),
            std::string::npos);
        nlohmann::json listed = nlohmann::json::parse(pack({"list", by_name, "--json"}).out);
        EXPECT_EQ(listed["stub"], n.name);
        EXPECT_EQ(listed["platform"], n.platform);
        RunResult checked = pack({"check", by_name, "old"});
        EXPECT_EQ(checked.out.find("This installer is for " + std::string(n.platform) + " (stub " +
                                   n.name + ").\n"),
                  0u)
            << checked.out;
    }
    // The name the default stub had when there was one host stub.
    ASSERT_EQ(pack({"build", "old", "new", "-o", "host.EXE", "--stub", "host"}).status, 0);
    ASSERT_EQ(pack({"build", "old", "new", "-o", "default.EXE"}).status, 0);
    EXPECT_EQ(writer::read_file_bytes(scratch / "host.EXE"),
              writer::read_file_bytes(scratch / "default.EXE"));
    EXPECT_EQ(writer::read_file_bytes(scratch / "host.EXE"),
              writer::read_file_bytes(scratch / "linux-x86-64.EXE"));

    writer::Bytes dos = writer::read_file_bytes(bin / "INSTALL.EXE");
    dos[dos.size() / 2] ^= 0x04;
    writer::write_file_bytes(scratch / "DAMAGED.EXE", dos);
    writer::Bytes host = writer::read_file_bytes(bin / "veyrand-install");
    std::string_view text(reinterpret_cast<const char*>(host.data()), host.size());
    size_t line = text.find("This installer takes no options");
    ASSERT_NE(line, text.npos);
    host[line] = 't';
    writer::write_file_bytes(scratch / "other-host-program", host);
    write_tree(
        scratch.path(),
        {{"empty", ""}, {"mz", "MZ"}, {"script", "#!/bin/sh\nexit 0\n"}, {"a-directory/", ""}});
    write_tree(scratch.path(), {{"stub.toml", "old = \"old\"\nnew = \"new\"\nstub = \"mz\"\n"}});
    const char* const NONE = "is none of the stubs: an installer built on it would never carry "
                             "out its package";
    struct Refused {
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Refused> refused = {
        {{"--stub", "/bin/true"},
         "--stub takes a stub's name (dos, linux-x86-64, linux-arm64, windows) "
         "or its file; /bin/true " +
             std::string(NONE)},
        {{"--stub", "empty"}, "empty " + std::string(NONE)},
        {{"--stub", "mz"}, "mz " + std::string(NONE)},
        {{"--stub", "script"}, "script " + std::string(NONE)},
        {{"--stub", "DAMAGED.EXE"}, "DAMAGED.EXE " + std::string(NONE)},
        {{"--stub", "other-host-program"}, "other-host-program " + std::string(NONE)},
        {{"--stub", "a-directory"}, "a-directory is no file"},
        {{"--manifest", "stub.toml"}, "stub.toml:3: stub takes a stub's name"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.options[1]);
        std::vector<std::string> args = {"build", "old", "new", "-o", "REFUSED.EXE"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        RunResult result = pack(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(scratch / "REFUSED.EXE"));
    }
}

// The installer is never written over anything this build reads, into the
// trees it compares, or over an existing file unasked; a refused build
// changes no file at all.
TEST_F(PackTest, OutputNeverReplacesAnInputOrAnExistingFileUnasked)
{
    write_tree(scratch / "old", {{"A.TXT", "old"}});
    write_tree(scratch / "new", {{"A.TXT", "new"}, {"SUB/", ""}});
    write_tree(scratch.path(),
               {{"pw", "Sesame42\n"}, {"EXISTING.EXE", "the publisher's file"}, {"adir/", ""}});
    ASSERT_EQ(pack({"build", "old", "new", "-o", "stub.bin"}).status,
              0);  // any program does as a stub
    fs::create_symlink("stub.bin", scratch / "link-to-stub");
    struct Case {
        const char* name;
        const char* output;
        std::vector<std::string> options;
        const char* message;
    };
    std::vector<Case> cases = {
        {"a file of the old tree", "old/A.TXT", {}, "lies inside the old tree"},
        {"a new file in the new tree",
         "new/SUB/SETUP.EXE",
         {"--force"},
         "lies inside the new tree"},
        {"the stub", "stub.bin", {"--stub", "stub.bin", "--force"}, "is the stub"},
        {"the stub through a link",
         "link-to-stub",
         {"--stub", "stub.bin", "--force"},
         "is the stub"},
        {"the password file", "pw", {"--password-file", "pw", "--force"}, "which this build reads"},
        {"an existing file", "EXISTING.EXE", {}, "already exists; give --force to replace it"},
        {"a directory", "adir", {"--force"}, "is a directory"},
        {"in a directory that is not there",
         "missing/SETUP.EXE",
         {},
         "missing/SETUP.EXE: cannot be written: its directory missing does not exist"},
        {"below a file",
         "pw/more/SETUP.EXE",
         {},
         "pw/more/SETUP.EXE: cannot be written: pw is a file, not a directory"},
    };
    Tree before = read_tree(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"build", "old", "new", "-o", c.output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = pack(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_tree(scratch.path()), before);
    }
    // Only an ordinary file is ever replaced: a device, a pipe or a link
    // stays what it is, forced or not.
    Scratch specials;
    fs::create_symlink(scratch / "EXISTING.EXE", specials / "link");
    mkfifo((specials / "pipe").c_str(), 0600);
    bool device = mknod((specials / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const std::pair<const char*, const char*> kinds[] = {
        {"link", "is a symbolic link"}, {"pipe", "is a pipe"}, {"null", "is a device"}};
    for (const auto& [name, said] : kinds) {
        if (std::string(name) == "null" && !device)
            continue;  // making a device needs root
        SCOPED_TRACE(name);
        fs::file_type before_type = fs::symlink_status(specials / name).type();
        RunResult r = pack({"build", "old", "new", "-o", (specials / name).string(), "--force"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string(said) + "; the installer is written only as an ordinary "
                                                 "file, over nothing but an ordinary file"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(fs::symlink_status(specials / name).type(), before_type);
    }
    EXPECT_EQ(read_tree(scratch.path()), before);

    RunResult forced = pack({"build", "old", "new", "-o", "EXISTING.EXE", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(pack({"list", "EXISTING.EXE"}).status, 0);
}

TEST_F(PackTest, LinksAndSpecialFilesAreRefusedByName)
{
    write_tree(scratch / "old", {{"A.TXT", "old"}});
    write_tree(scratch / "new", {{"A.TXT", "new"}});
    fs::create_symlink("A.TXT", scratch / "new" / "LINK.TXT");
    mkfifo((scratch / "new" / "PIPE").c_str(), 0600);
    RunResult r = pack({"build", "old", "new", "-o", "SETUP.EXE"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("LINK.TXT: is a symbolic link"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PIPE: is a special file"), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("note: symbolic links: --follow-symlinks takes the file each one points to, "
                   "--exclude GLOB leaves it out"),
        std::string::npos)
        << r.err;

    // Chosen: the link goes as the file it points to, the pipe stays out.
    RunResult chosen = pack(
        {"build", "old", "new", "-o", "SETUP.EXE", "--follow-symlinks", "--exclude", "pipe"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("Names excluded: 1; symbolic links followed: 1"), std::string::npos)
        << chosen.out;
    write_tree(scratch / "app", {{"A.TXT", "old"}});
    RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_tree(scratch / "app"), (Tree{{"A.TXT", "new"}, {"LINK.TXT", "new"}}));

    fs::create_symlink("..", scratch / "new" / "UP");
    fs::create_symlink("RING2", scratch / "new" / "RING1");
    fs::create_symlink("RING1", scratch / "new" / "RING2");
    fs::create_symlink("NOWHERE", scratch / "new" / "DANGLING");
    RunResult loop = pack(
        {"build", "old", "new", "-o", "LOOP.EXE", "--follow-symlinks", "--exclude", "pipe"});
    EXPECT_EQ(loop.status, 2);
    for (const char* said : {"UP: is a symbolic link to a directory that holds it",
                             "RING1: is a symbolic link in a loop of links, which leads to no file",
                             "RING2: is a symbolic link in a loop of links, which leads to no file",
                             "DANGLING: is a symbolic link to nothing"})
        EXPECT_NE(loop.err.find(said), std::string::npos) << said << "\n" << loop.err;
}

TEST_F(PackTest, WarningsLeaveThePackageBuilt)
{
    // An unchanged file makes no entry, so its name need not fit the installer.
    std::string unchanged = std::string(50, 'u') + "/" + std::string(50, 'v') + ".TXT";
    std::string dir = std::string(50, 'u') + "/";
    Tree old_tree = {{".hidden", "one"}, {"A.TXT", "a"}, {dir, ""}, {unchanged, "same"}};
    Tree new_tree = {{".hidden", "two"},
                     {"A.TXT", "a"},
                     {"long-name.text", "x"},
                     {dir, ""},
                     {unchanged, "same"}};
    RunResult run = round_trip(old_tree, new_tree);
    // A host build says once how many names MS-DOS could not hold
    // (long-name.text and .hidden).
    EXPECT_NE(built.err.find("note: names: 2 names are not MS-DOS 8.3 names, so this package "
                             "could not go with the MS-DOS stub\n"),
              std::string::npos)
        << built.err;
    EXPECT_EQ(built.err.find("long-name.text"), std::string::npos) << built.err;
    EXPECT_NE(built.err.find("warning: .hidden: is a hidden file"), std::string::npos) << built.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_tree(scratch / "app"), new_tree);

    fs::remove(scratch / "SETUP.EXE");
    RunResult quiet = pack({"build", "old", "new", "-o", "SETUP.EXE", "-q"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// A name MS-DOS takes for one of its devices, in any letter case and with
// any extension, is refused for the MS-DOS stub and warned of for the host's,
// whose installer writes it as a file; names that only look alike pass.
TEST_F(PackTest, DeviceNamesAreRefusedForMsDosAndWarnedOfOnTheHost)
{
    struct Case {
        const char* name;
        bool device;
    };
    const Case cases[] = {
        {"AUX.C", true},    {"CON", true},      {"prn", true},        {"Nul.txt", true},
        {"COM1", true},     {"LPT9.DOC", true}, {"CLOCK$", true},     {"COM0", false},
        {"LPT10", false},   {"CONSOLE", false}, {"AUXX.C", false},    {"NULL", false},
        {"COM.TXT", false}, {"CLOCK", false},   {"CON_1.TXT", false},
    };
    write_tree(scratch / "old", {{"A.TXT", "a"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "new");
        write_tree(scratch / "new", {{"A.TXT", "a"}, {c.name, "x"}});
        std::string warning = std::string("warning: ") + c.name +
                              ": is the name of an MS-DOS device, which MS-DOS opens in place of "
                              "any file of that name, so this package could not go with the "
                              "MS-DOS stub\n";
        RunResult host = pack({"build", "old", "new", "-o", "SETUP.EXE", "--force"});
        EXPECT_EQ(host.status, 0) << host.err;
        EXPECT_EQ(host.err.find(warning) != std::string::npos, c.device) << host.err;
        RunResult dos = pack(
            {"build", "old", "new", "-o", "SETUP.EXE", "--force", "--stub", "dos"});
        EXPECT_EQ(dos.status, c.device ? 2 : 0) << dos.err;
        EXPECT_EQ(dos.err.find("is the name of an MS-DOS device") != std::string::npos, c.device)
            << dos.err;
    }
}

// MS-DOS keeps no file past what FAT16 holds, so an MS-DOS build refuses
// one before reading it; past a 1.44 MB floppy it warns. Files are sparse,
// so that the largest costs no disk.
TEST_F(PackTest, MsDosBuildsRefuseFilesPastFat16AndWarnPastAFloppy)
{
    struct Case {
        const char* stub;
        uint64_t size;
        int status;
        const char* said;  // nullptr: no word of the size
    };
    const Case cases[] = {
        {"dos", 2147483648u, 2,
         "error: BIG.DAT: is 2147483648 bytes; MS-DOS keeps at most 2 GiB - 1 (2147483647 "
         "bytes) in a file, what its largest disk (FAT16) holds; leave it out with --exclude\n"},
        {"dos", 1457665, 0,
         "warning: BIG.DAT: is larger than a 1.44 MB floppy disk holds (1457664 bytes), so the "
         "MS-DOS installer can write it only onto a larger disk\n"},
        {"dos", 1457664, 0, nullptr},
        {"host", 1457665, 0, nullptr},
    };
    write_tree(scratch / "old", {{"A.TXT", "a"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stub) + " " + std::to_string(c.size));
        fs::remove_all(scratch / "new");
        write_tree(scratch / "new", {{"A.TXT", "a"}});
        std::ofstream(scratch / "new/BIG.DAT").close();
        fs::resize_file(scratch / "new/BIG.DAT", c.size);
        RunResult r = pack({"build", "old", "new", "-o", "SETUP.EXE", "--force", "--stub", c.stub});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.said)
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("BIG.DAT"), std::string::npos) << r.err;
    }
}

size_t count_of(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        count++;
    return count;
}

// What would mislead is said: a date DOS cannot hold, trees given the wrong
// way round, a tree the update already holds ("Nothing to do", though the
// installer's summary counts the entries whose state already holds), a
// missing tree, a bad name of the manifest once.
TEST_F(PackTest, WhatWouldMisleadIsSaid)
{
    Tree old_tree = {{"A.TXT", "first\n"}, {"GONE.TXT", "x"}, {"OLD/", ""}};
    Tree new_tree = {{"A.TXT", "second\n"}, {"B.TXT", "new"}, {"C.TXT", "new"}, {"NEW/", ""}};
    write_tree(scratch / "new", new_tree);
    set_times(scratch / "new", 1700000001);
    for (const auto& [name, when] : {std::pair{"B.TXT", 2 * 86400LL}, {"C.TXT", 5680000000LL}}) {
        struct timespec t[2] = {{time_t(when), 0}, {time_t(when), 0}};  // 1970, 2150
        utimensat(AT_FDCWD, (scratch / "new" / name).c_str(), t, 0);
    }
    write_tree(scratch / "old", old_tree);
    set_times(scratch / "old", 1500000000);
    RunResult dated = pack({"build", "old", "new", "-o", "SETUP.EXE", "--no-progress"});
    EXPECT_EQ(dated.status, 0) << dated.err;
    for (const char* name : {"B.TXT", "C.TXT"})
        EXPECT_NE(dated.err.find("new/" + std::string(name) +
                                 ": is dated outside 1980 to 2107, the years a DOS date holds"),
                  std::string::npos)
            << dated.err;
    EXPECT_EQ(dated.err.find("wrong way round"), std::string::npos) << dated.err;

    // Trees given the wrong way round take the users back a version: that
    // is refused unless it is meant, and a rollback, which always means it,
    // says nothing of it.
    RunResult reversed = pack({"build", "new", "old", "-o", "BACK.EXE", "--no-progress"});
    EXPECT_EQ(reversed.status, 2);
    EXPECT_NE(reversed.err.find("error: trees: every changed file is older in old than in new, "
                                "so the installer would take its users back a version: give "
                                "the trees oldest first, or --downgrade (downgrade = true) if "
                                "going back is meant"),
              std::string::npos)
        << reversed.err;
    EXPECT_FALSE(fs::exists(scratch / "BACK.EXE"));
    RunResult meant = pack(
        {"build", "new", "old", "-o", "BACK.EXE", "--no-progress", "--downgrade"});
    EXPECT_EQ(meant.status, 0) << meant.err;
    EXPECT_EQ(meant.err.find("older in"), std::string::npos) << meant.err;
    std::ofstream(scratch / "down.toml") << "downgrade = true\n";
    RunResult by_manifest = pack(
        {"build", "new", "old", "-o", "BACK2.EXE", "--no-progress", "--manifest", "down.toml"});
    EXPECT_EQ(by_manifest.status, 0) << by_manifest.err;
    RunResult both = pack(
        {"build", "old", "new", "-o", "UP.EXE", "--rollback", "DOWN.EXE", "--no-progress"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err.find("trees:"), std::string::npos) << both.err;
    // Trees of one date, as some registries ship them, cannot tell which
    // is older: the build says so and takes them as given.
    write_tree(scratch / "same_old", old_tree);
    write_tree(scratch / "same_new", new_tree);
    set_times(scratch / "same_old", 1500000000);
    set_times(scratch / "same_new", 1500000000);
    RunResult undated = pack({"build", "same_old", "same_new", "-o", "SAME.EXE", "--no-progress"});
    EXPECT_EQ(undated.status, 0) << undated.err;
    EXPECT_NE(undated.err.find("note: trees: the changed files carry the same dates in same_old "
                               "and same_new, so the dates cannot tell which tree is older: "
                               "the build takes them in the order given"),
              std::string::npos)
        << undated.err;

    write_tree(scratch / "app", old_tree);
    RunResult before = pack({"check", "SETUP.EXE", "app"});
    EXPECT_EQ(before.out.find("Nothing to do"), std::string::npos) << before.out;
    ASSERT_EQ(run_program(scratch / "SETUP.EXE", scratch / "app").status, 0);
    RunResult again = run_program(scratch / "SETUP.EXE", scratch / "app");
    EXPECT_NE(again.err.find("Directories Added .....00001"), std::string::npos) << again.err;
    RunResult after = pack({"check", "SETUP.EXE", "app"});
    EXPECT_EQ(after.status, 0);
    EXPECT_NE(after.out.find("\nNothing to do: every file is already the new version"),
              std::string::npos)
        << after.out;
    RunResult tried = pack({"try", "SETUP.EXE", "app", "new"});
    EXPECT_NE(tried.out.find("Nothing to do"), std::string::npos) << tried.out;
    EXPECT_LT(tried.out.find("Nothing to do"), tried.out.find("Running SETUP.EXE"));

    EXPECT_NE(pack({"build", "nope", "new", "-o", "X.EXE"}).err.find("nope: does not exist"),
              std::string::npos);
    std::ofstream(scratch / "bad.toml")
        << "[[entry]]\ntype = \"delete\"\ntarget = \"../../etc/passwd\"\n";
    RunResult bad = pack({"build", "--manifest", "bad.toml", "-o", "X.EXE"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(count_of(bad.err, "../../etc/passwd"), 1u) << bad.err;
}

// A refused build shows its errors without the notes, which speak of the
// package it would have written (names it could not share with the MS-DOS
// stub, among them).
TEST_F(PackTest, ARefusedBuildShowsNoNotes)
{
    write_tree(scratch / "old", {{"long-name.text", "a"}});
    write_tree(scratch / "new", {{"long-name.text", "b"}});
    RunResult refused = pack(
        {"build", "old", "new", "-o", "SETUP.EXE", "--description", std::string(67, 'x')});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("at most 66 fit"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("note:"), std::string::npos) << refused.err;
    RunResult built = pack({"build", "old", "new", "-o", "SETUP.EXE"});
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.err.find("note: names: 1 name is not an MS-DOS 8.3 name"), std::string::npos)
        << built.err;
}

TEST_F(PackTest, BuildingATreeAgainstItselfWarns)
{
    write_tree(scratch / "old", {{"A.TXT", "a"}});
    // The same directory is spelled in two ways, so comparing the arguments as text would miss it.
    // It is a warning and not a refusal: the status is 0 and a package with no entries is written.
    RunResult r = pack({"build", "old", "./old/", "-o", "SETUP.EXE"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: trees: old and ./old/ are the same directory"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("warning: package: has no entries"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Wrote SETUP.EXE: 0 entries"), std::string::npos) << r.out;
}

TEST_F(PackTest, ListShowsEverythingButThePassword)
{
    write_tree(scratch / "old", {{"A.TXT", "old text\n"}, {"GONE.TXT", "x"}});
    write_tree(scratch / "new", {{"A.TXT", "new text\n"}, {"DOCS/", ""}, {"DOCS/B.TXT", "b\n"}});
    set_times(scratch / "old", 1600000000);
    set_times(scratch / "new", 1700000000);
    write_tree(scratch.path(), {{"pw", "Sesame42\n"}});
    RunResult b = pack({"build", "old", "new", "-o", "SETUP.EXE", "--password-file", "pw",
                        "--notice", "Hello", "--description", "Test package", "--verify-first"});
    ASSERT_EQ(b.status, 0) << b.err;
    RunResult text = pack({"list", "SETUP.EXE"});
    EXPECT_EQ(text.status, 0) << text.err;
    for (const char* piece :
         {"Notice 1    \"\\r\\nHello\"",
          "Flags       0x000B show-description ask-password verify-first",
          "Description \"Test package\"", "Password    set (not shown), asked", "Entries     4",
          "1. delete GONE.TXT",
          "2. make-dir DOCS\n       dated 2023-11-14 22:13:20 (the directory's time in the new "
          "tree, which no run sets)\n",
          "3. update A.TXT", "old 9 bytes", "2023-11-14 22:13:20", "4. add DOCS\\B.TXT"})
        EXPECT_NE(text.out.find(piece), std::string::npos) << piece << "\n" << text.out;
    EXPECT_EQ(text.out.find("Sesame42"), std::string::npos);
    EXPECT_NE(text.out.find("Listed by   veyrand-pack " VEYRAND_VERSION " "), std::string::npos)
        << text.out;
    RunResult json = pack({"list", "SETUP.EXE", "--json"});
    EXPECT_EQ(json.status, 0);
    nlohmann::json listed = nlohmann::json::parse(json.out);
    EXPECT_EQ(listed["listed_by"], "veyrand-pack " VEYRAND_VERSION);
    EXPECT_EQ(listed["has_password"], true);
    EXPECT_EQ(listed["flag_names"],
              nlohmann::json({"show-description", "ask-password", "verify-first"}));
    EXPECT_EQ(listed["notices"][0], "\r\nHello");
    ASSERT_EQ(listed["entries"].size(), 4u);
    EXPECT_EQ(listed["entries"][2]["type"], "update");
    EXPECT_EQ(listed["entries"][2]["old_size"], 9);
    EXPECT_EQ(listed["entries"][3]["new_name"], "DOCS\\B.TXT");
    EXPECT_EQ(json.out.find("Sesame42"), std::string::npos);
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"list", "pw"}, "pw: holds no package"},
        {{"list", "new"}, "new: is a directory, not an installer"},
        {{"check", "new", "old"}, "new: is a directory, not an installer"},
    };
    for (const auto& [command, said] : refused) {
        RunResult bad = pack(command);
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find(said), std::string::npos) << bad.err;
    }
}

TEST_F(PackTest, ListAndCheckRefuseAStreamTheInstallerWouldRefuseAndSayWhichEntry)
{
    auto entry = [](uint8_t type, const char* name) {
        writer::PackageEntry e;
        e.record = writer::make_record(type, name, "", name);
        return e;
    };
    struct Damaged {
        std::function<void(writer::PackageDefinition&)> change;
        const char* said;
    };
    const Damaged cases[] = {
        {[](writer::PackageDefinition& p) { p.entry_count_override = 3; },
         "its content ends inside entry 3"},
        {[](writer::PackageDefinition& p) { p.entries[1].data_end_override = 0xFFFFFFF0u; },
         "entry 2 has its data end outside the content"},
        {[](writer::PackageDefinition& p) {
             p.flags = PKG_ENTRY_EXTRA;
             p.entries[0].extra_length = 10;
             p.entries[0].extra_bytes = writer::Bytes(9, 0x41);
             p.entries.resize(1);
         },
         "entry 1 has an extra-data item that runs past the content's end"},
    };
    std::filesystem::create_directory(scratch / "app");
    for (const Damaged& d : cases) {
        SCOPED_TRACE(d.said);
        writer::PackageDefinition p;
        p.entries = {entry(ENTRY_ADD, "A.DAT"), entry(ENTRY_DELETE, "B.DAT")};
        d.change(p);
        writer::Bytes installer = bytes_of("stub");
        writer::Bytes package = build_package(p);
        installer.insert(installer.end(), package.begin(), package.end());
        writer::write_file_bytes(scratch / "BAD.EXE", installer);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"list", "BAD.EXE"},
              std::vector<std::string>{"check", "BAD.EXE", "app"}}) {
            RunResult r = pack(command);
            EXPECT_EQ(r.status, 2) << command[0];
            EXPECT_NE(r.err.find(std::string("BAD.EXE: ") + d.said), std::string::npos) << r.err;
        }
    }
}

// Texts are code page 437 bytes in the package, which both installers show
// as those characters; names are as the installer that carries them writes
// them: code page 437 under the MS-DOS stub, the host's UTF-8 under the
// host stub. Both listings give them in UTF-8.
TEST_F(PackTest, ListGivesNamesByTheStubsCharacterSetAndTextsAsCodePage437)
{
    struct Case {
        const char* stub;   // the bytes the package is appended to
        const char* name;   // in the package
        const char* shown;  // in UTF-8
    };
    const Case cases[] = {
        {"MZ, the MS-DOS stub", "CAF\x82.TXT", "CAF\u00E9.TXT"},
        {"\x7F"
         "ELF, the host stub",
         "\u00FCn\u00EFc\u00F6d\u00E9.txt", "\u00FCn\u00EFc\u00F6d\u00E9.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stub);
        writer::PackageDefinition p;
        p.flags = PKG_SHOW_DESCRIPTION;
        p.description = "\xF0 100\xF8";
        writer::PackageEntry added;
        added.record = writer::make_record(ENTRY_ADD, "", "", c.name);
        p.entries = {added};
        writer::Bytes installer = bytes_of(c.stub);
        writer::Bytes package = build_package(p);
        installer.insert(installer.end(), package.begin(), package.end());
        writer::write_file_bytes(scratch / "SETUP.EXE", installer);
        RunResult json = pack({"list", "SETUP.EXE", "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        nlohmann::json listed = nlohmann::json::parse(json.out);
        EXPECT_EQ(listed["description"], "\u2261 100\u00B0");
        EXPECT_EQ(listed["entries"][0]["new_name"], c.shown);
        EXPECT_EQ(listed["title"][0], "\r\nVeyrand! Version 1.01 Software Maintenance System");
        RunResult text = pack({"list", "SETUP.EXE"});
        EXPECT_NE(text.out.find(std::string("1. add ") + c.shown + "\n"), std::string::npos)
            << text.out;
    }

    // A host name's bytes that are not UTF-8 are given as escapes in quotes,
    // as the builder prints such a name, so that two names never list the same.
    writer::PackageDefinition p;
    for (const char* name : {"A\xFF.TXT", "A\xFE.TXT"}) {
        writer::PackageEntry added;
        added.record = writer::make_record(ENTRY_ADD, "", "", name);
        p.entries.push_back(added);
    }
    writer::Bytes installer = bytes_of("\x7F"
                                       "ELF");
    writer::Bytes package = build_package(p);
    installer.insert(installer.end(), package.begin(), package.end());
    writer::write_file_bytes(scratch / "SETUP.EXE", installer);
    RunResult json = pack({"list", "SETUP.EXE", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json listed = nlohmann::json::parse(json.out);
    EXPECT_EQ(listed["entries"][0]["new_name"], "\"A\\xFF.TXT\"");
    EXPECT_EQ(listed["entries"][1]["new_name"], "\"A\\xFE.TXT\"");
}

// check finds each file as the run does and judges it by the run's own
// rules; the real installer, run on a copy, ends as check foretold.
TEST_F(PackTest, CheckAnswersAsTheRunWill)
{
    std::string body(300, '.');
    // PLACE, a directory of the old version, is a file of the new one.
    write_tree(scratch / "old",
               {{"A.TXT", body + "a old"}, {"PLACE/", ""}, {"PLACE/IN.TXT", "in"}});
    write_tree(scratch / "new", {{"A.TXT", body + "a new"}, {"E.TXT", "e"}, {"PLACE", "file"}});
    ASSERT_EQ(pack({"build", "old", "new", "-o", "SETUP.EXE", "--backup", ".BAK"}).status, 0);
    struct Case {
        const char* name;
        Tree installed;
        const char* said;
        int check_status;
        int run_status;
        Tree after;  // files of the result beside the new version's
    };
    const Case cases[] = {
        {"a copy of the old version: the package removes the directory PLACE first",
         {{"A.TXT", body + "a old"}, {"PLACE/", ""}, {"PLACE/IN.TXT", "in"}},
         "missing\tadd\tPLACE\n"
         "old\tupdate\tA.TXT\n"
         "missing\tadd\tE.TXT\n",
         0,
         0,
         {{"A.BAK", body + "a old"}, {"E.TXT", "e"}}},
        {"a directory stands under the added file's name",
         {{"A.TXT", body + "a old"}, {"E.TXT/", ""}},
         "missing\tadd\tPLACE\n"
         "old\tupdate\tA.TXT\n"
         "missing\tadd\tE.TXT\t(a directory stands under E.TXT, which the new file does not "
         "replace)\t(the add would fail)\n",
         1,
         5,
         {{"A.BAK", body + "a old"}, {"E.TXT/", ""}}},
        {"a file of the user's under the backup name",
         {{"A.TXT", body + "a old"}, {"A.BAK", "mine\n"}},
         "missing\tadd\tPLACE\n"
         "old\tupdate\tA.TXT\t(A.BAK will be replaced by the backup)\n"
         "missing\tadd\tE.TXT\n",
         0,
         0,
         {{"A.BAK", body + "a old"}, {"E.TXT", "e"}}},
        {"a file of the user's under the added file's name goes to its backup name",
         {{"A.TXT", body + "a old"}, {"E.TXT", "my own e\n"}, {"E.BAK", "earlier\n"}},
         "missing\tadd\tPLACE\n"
         "old\tupdate\tA.TXT\n"
         "neither\tadd\tE.TXT\t(E.TXT is not the version the package knows: the added file "
         "replaces it, and it is kept as E.BAK)\t(E.BAK will be replaced by the backup)\n",
         0,
         0,
         {{"A.BAK", body + "a old"}, {"E.TXT", "e"}, {"E.BAK", "my own e\n"}}},
        {"a changed file that a delete removes",
         {{"A.TXT", body + "a old"}, {"PLACE/", ""}, {"PLACE/IN.TXT", "my changes\n"}},
         "neither\tdelete\tPLACE\\IN.TXT\t(PLACE\\IN.TXT is not the version the package "
         "knows: the delete removes it, and no copy is kept)\n"
         "missing\tadd\tPLACE\n"
         "old\tupdate\tA.TXT\n"
         "missing\tadd\tE.TXT\n",
         0,
         0,
         {{"A.BAK", body + "a old"}, {"E.TXT", "e"}}},
        {"the installed file under its backup name, where a cut-off run left it",
         {{"A.BAK", body + "a old"}},
         "missing\tadd\tPLACE\n"
         "old\tupdate\tA.TXT\n"
         "missing\tadd\tE.TXT\n",
         0,
         0,
         {{"A.BAK", body + "a old"}, {"E.TXT", "e"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "app");
        write_tree(scratch / "app", c.installed);
        Tree before = read_tree(scratch / "app");
        RunResult checked = pack({"check", "SETUP.EXE", "app"});
        EXPECT_EQ(checked.out, CHECK_OPENING + c.said);
        EXPECT_EQ(checked.status, c.check_status) << checked.err;
        EXPECT_EQ(read_tree(scratch / "app"), before);
        RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app");
        EXPECT_EQ(run.status, c.run_status) << run.err;
        Tree want = {{"A.TXT", body + "a new"}, {"PLACE", "file"}};
        want.insert(c.after.begin(), c.after.end());
        EXPECT_EQ(read_tree(scratch / "app"), want);
    }
}

// The installer prints no prompt of its own before the password: the
// description is the prompt, so one is always given.
TEST_F(PackTest, APasswordAlwaysHasAPrompt)
{
    write_tree(scratch / "old", {{"A.TXT", "old\n"}});
    write_tree(scratch / "new", {{"A.TXT", "new\n"}});
    write_tree(
        scratch.path(),
        {{"pw", "Sesame\n"}, {"prompt.toml", "description = \"Key:\"\npassword_file = \"pw\"\n"}});
    struct Case {
        std::vector<std::string> options;
        const char* prompt;
        bool warned;
    };
    const Case cases[] = {
        {{"--password-file", "pw"}, "Password:", true},
        {{"--password-file", "pw", "--description", "Code?"}, "Code?", false},
        {{"--manifest", "prompt.toml"}, "Key:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        std::vector<std::string> args = {"build", "old", "new", "-o", "SETUP.EXE", "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult built = pack(args);
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(built.err.find("warning: description: the installer asks for the password") !=
                      std::string::npos,
                  c.warned)
            << built.err;
        fs::remove_all(scratch / "app");
        write_tree(scratch / "app", {{"A.TXT", "old\n"}});
        RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app", "Sesame\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(std::string(c.prompt) + "  "), std::string::npos) << run.err;
    }
}

TEST_F(PackTest, EveryCommandHasHelpAndBadUsageSaysWhatToDo)
{
    // Help that was asked for is a success and goes to standard output. The wrong uses below exit
    // with 2 and explain themselves on standard error.
    for (const char* command : {"build", "list", "check", "try"}) {
        RunResult r = pack({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find(std::string("usage: veyrand-pack ") + command), std::string::npos)
            << r.out;
    }
    RunResult none = pack({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("commands:"), std::string::npos);
    RunResult missing = pack({"build", "old"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("see veyrand-pack build --help"), std::string::npos) << missing.err;
    RunResult unknown = pack({"frob"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown command \"frob\""), std::string::npos);
}

TEST_F(PackTest, ManifestSaysWhatTheCommandLineCanAndNamesEntriesByHand)
{
    std::string body(300, '#');
    write_tree(scratch / "old", {{"A.TXT", body + "old a\n"}, {"APP.CFG", body + "x=1\n"}});
    write_tree(scratch / "new", {{"A.TXT", body + "new a\n"}, {"APP.CFG", body + "x=1\ny=2\n"}});
    write_tree(scratch / "extra", {{"README.NEW", "read me\n"}});
    write_tree(
        scratch.path(),
        {{"pack.toml", "old = \"old\"\nnew = \"new\"\noutput = \"SETUP.EXE\"\n"
                       "notices = [\"Manifest notice\"]\ndescription = \"From a manifest\"\n"
                       "verify_first = true\nbackup = \".BAK\"\nquiet_updates = [\"*.CFG\"]\n"
                       "[[entry]]\ntype = \"add\"\nnew_name = \"README.TXT\"\nnew_file = "
                       "\"extra/README.NEW\"\n"}});
    RunResult b = pack({"build", "--manifest", "pack.toml"});
    ASSERT_EQ(b.status, 0) << b.err;
    RunResult l = pack({"list", "SETUP.EXE"});
    for (const char* piece :
         {"Manifest notice", "From a manifest", "verify-first", "update A.TXT (backup A.BAK)",
          "update-quiet APP.CFG", "add README.TXT"})
        EXPECT_NE(l.out.find(piece), std::string::npos) << piece << "\n" << l.out;

    // A hand-named entry that works on a name of a tree entry is told.
    write_tree(scratch.path(), {{"overlap.toml", "old = \"old\"\nnew = \"new\"\n"
                                                 "[[entry]]\ntype = \"add\"\nnew_name = \"A.TXT\"\n"
                                                 "new_file = \"extra/README.NEW\"\n"}});
    RunResult overlap = pack({"build", "--manifest", "overlap.toml", "-o", "OVERLAP.EXE"});
    EXPECT_EQ(overlap.status, 0) << overlap.err;
    EXPECT_NE(
        overlap.err.find(
            "warning: overlap.toml:3: A.TXT: the trees already make an update entry for A.TXT"),
        std::string::npos)
        << overlap.err;

    struct Bad {
        const char* manifest;
        const char* message;
    };
    std::vector<Bad> bad_manifests = {
        {"old = \"old\"\nverify_frist = true\n", "bad.toml:2: unknown key verify_frist"},
        {"[[entry]]\ntype = \"frob\"\n", "bad.toml:2: entry type \"frob\" is none of update, "
                                         "update-quiet, add, delete, make-dir, remove-dir"},
        {"stub = \"win\"\n", "bad.toml:1: stub takes a stub's name (dos, linux-x86-64, "
                             "linux-arm64, windows) or its file; win is "
                             "no file"},
        {"[[entry]]\ntype = \"add\"\nnew_name = \"X.TXT\"\nnew_file = \"extra/README.NEW\"\ntarget "
         "= \"Y.TXT\"\n",
         "bad.toml:5: an add entry takes no target (it takes new_name, new_file)"},
        {"[[entry]]\ntype = \"delete\"\n", "bad.toml:1: a delete entry needs target"},
        {"[[entry]]\ntype = \"add\"\nnew_name = \"\"\nnew_file = \"extra/README.NEW\"\n",
         "bad.toml:3: new_name is empty; an entry names a file or directory"},
        {"[[entry]]\ntype = \"delete\"\ntarget = \"\"\n",
         "bad.toml:3: target is empty; an entry names a file or directory"},
        {"[[entry]]\ntype = \"add\"\nnew_name = \"X.TXT\"\nnew_file = \"nowhere.txt\"\n",
         "bad.toml:1: X.TXT: nowhere.txt is not an ordinary file"},
    };
    for (const Bad& c : bad_manifests) {
        SCOPED_TRACE(c.manifest);
        write_tree(scratch.path(), {{"bad.toml", c.manifest}});
        RunResult bad = pack({"build", "--manifest", "bad.toml", "-o", "X.EXE"});
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    }
}

// Real version pairs of public software, when fetched (scripts/fetch_pairs.sh).
// chalk and uuid rename and move files: there the package with moves is
// smaller than the one that deletes and adds them; elsewhere no larger.
TEST_F(PackTest, RealVersionPairsRoundTrip)
{
    fs::path cache = version_pairs_cache();
    // Counts the pairs found, so that a partly filled cache tests what it has and only an empty
    // one skips the test.
    int tried = 0;
    const std::pair<const char*, bool> pairs[] = {{"zlib1g", false},
                                                  {"esbuild-linux-x64", false},
                                                  {"lodash", false},
                                                  {"chalk", true},
                                                  {"uuid", true}};
    for (const auto& [pair, renames] : pairs) {
        fs::path dir = cache / pair;
        if (!fs::is_directory(dir / "old") || !fs::is_directory(dir / "new"))
            continue;
        SCOPED_TRACE(pair);
        tried++;
        fs::remove_all(scratch / "app");
        fs::copy(dir / "old", scratch / "app", fs::copy_options::recursive);
        // Both packages come from the same trees and differ only in --no-moves, so the difference
        // in size is due to the moves. Only SETUP.EXE is run afterwards.
        for (const char* installer : {"SETUP.EXE", "PLAIN.EXE"}) {
            fs::remove(scratch / installer);
            std::vector<std::string> args = {"build", (dir / "old").string(),
                                             (dir / "new").string(), "-o", installer};
            if (std::string(installer) == "PLAIN.EXE")
                args.push_back("--no-moves");
            RunResult b = pack(args);
            ASSERT_EQ(b.status, 0) << b.err;
        }
        uintmax_t with_moves = fs::file_size(scratch / "SETUP.EXE"),
                  without = fs::file_size(scratch / "PLAIN.EXE");
        if (renames)
            EXPECT_LT(with_moves, without);
        else
            EXPECT_LE(with_moves, without);
        RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app");
        // Shows at most the last 2000 characters of a long run. The test on the size keeps the
        // unsigned subtraction from wrapping around for shorter output.
        EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000
                                                                         : 0);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both trees in full on a
        // failure, which for real packages is far too much to read.
        EXPECT_TRUE(read_tree(scratch / "app") == read_tree(dir / "new"));
    }
    if (tried == 0)
        GTEST_SKIP() << "no real version pairs in " << cache
                     << " (scripts/fetch_pairs.sh fetches them)";
}

}  // namespace
}  // namespace veyrand::test
