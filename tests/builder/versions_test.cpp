// One installer for several old versions: built from three trees, run on
// each old tree, on a mixture of their files and on trees a user changed,
// with every file checked first; files that the first release lacks are
// updates too, built where they are missing and refused where a copy of
// no version stands; and the same package read as an installer that knows
// only the package layout does, which must never report a file of an
// earlier version, or a missing one, as updated.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builder_fixtures.h"
#include "format/alternatives.h"
#include "inputs/options.h"
#include "inspect/package_view.h"
#include "plan/plan.h"
#include "support/e2e.h"
#include "update/temporary_name.h"

namespace veyrand::test {
namespace {

const fs::path PACK = VEYRAND_PACK;

const std::string VERIFIED = "\xF0\xF0\xF0>> Verified!";
const std::string INVALID = "\xF0\xF0\xF0>> Invalid File!";
const std::string NOT_FOUND = "\xF0\xF0\xF0>> File Not Found!!\r\n";
const std::string UP_TO_DATE = "\xF0\xF0\xF0>> Up To Date!";
const std::string OK = "\xF0\xF0\xF0>> Successful!";
const std::string ABORTED = "\r\n\r\nInvalid or Missing Files ... Aborting Update ...\r\n";

std::string with_edits(std::string s, uint32_t seed)
{
    for (size_t at = 100 + seed * 37; at + 1 < s.size(); at += 900 + seed * 13)
        s[at] = (char)(s[at] ^ (0x11 * seed));
    return s;
}

// Three releases of a small application: a program changed each time, a
// setting changed once, a library new in the second release, a font new in
// the second release and unchanged since, a file of the first release
// only, a directory that the third release adds.
struct Releases {
    Tree v1, v2, v3;
};

Releases releases()
{
    std::string program = random_text(9000, 21);
    Releases r;
    r.v1 = {{"APP.EXE", program},
            {"CFG.INI", "a=1\n"},
            {"OLD.TXT", "only in the first release\n"},
            {"DOCS/", ""},
            {"DOCS/A.TXT", "docs, first edition\n"},
            {"README.TXT", "the same in every release\n"}};
    r.v2 = {{"APP.EXE", with_edits(program, 1)},
            {"CFG.INI", "a=2\n"},
            {"FONT.DAT", "a font since the second release\n"},
            {"LIB.DLL", "library, second release\n"},
            {"DOCS/", ""},
            {"DOCS/A.TXT", "docs, second edition\n"},
            {"README.TXT", "the same in every release\n"}};
    r.v3 = {{"APP.EXE", with_edits(with_edits(program, 1), 2) + "and a longer end"},
            {"CFG.INI", "a=2\n"},
            {"FONT.DAT", "a font since the second release\n"},
            {"LIB.DLL", "library, third release\n"},
            {"DOCS/", ""},
            {"DOCS/A.TXT", "docs, third edition\n"},
            {"HELP/", ""},
            {"HELP/H.TXT", "help\n"},
            {"README.TXT", "the same in every release\n"}};
    return r;
}

class VersionsTest : public ::testing::Test {
protected:
    RunResult pack(const std::vector<std::string>& args)
    {
        return run_program(PACK, scratch.path(), "", args);
    }

    // Builds SETUP.EXE from the three releases, oldest first.
    void build(const Releases& r, const std::vector<std::string>& extra = {})
    {
        write_tree(scratch / "v1", r.v1);
        write_tree(scratch / "v2", r.v2);
        write_tree(scratch / "v3", r.v3);
        fs::remove(scratch / "SETUP.EXE");
        std::vector<std::string> args = {"build", "v1", "v2", "v3", "-o", "SETUP.EXE"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult b = pack(args);
        ASSERT_EQ(b.status, 0) << b.err;
        built = b.out;
        warnings = b.err;
    }

    RunResult install(const Tree& installed, const fs::path& installer = "SETUP.EXE")
    {
        fs::remove_all(scratch / "app");
        write_tree(scratch / "app", installed);
        return run_program(scratch / installer, scratch / "app");
    }

    Scratch scratch;
    std::string built, warnings;
};

TEST_F(VersionsTest, EveryOldReleaseAndAMixtureBecomeTheNewOneAndARerunFindsAllUpToDate)
{
    Releases r = releases();
    build(r);
    // APP.EXE and DOCS\A.TXT of the first release, and LIB.DLL and
    // FONT.DAT where it lacks them.
    EXPECT_NE(built.find("4 streams from earlier versions"), std::string::npos) << built;
    EXPECT_EQ(warnings.find("missing from some old trees"), std::string::npos) << warnings;
    Tree mixture = {
        {"APP.EXE", r.v1.at("APP.EXE")},       {"CFG.INI", r.v2.at("CFG.INI")}, {"DOCS/", ""},
        {"DOCS/A.TXT", r.v2.at("DOCS/A.TXT")}, {"LIB.DLL", r.v2.at("LIB.DLL")}, {"HELP/", ""},
        {"README.TXT", r.v1.at("README.TXT")}};
    Tree mixed_other_way = {{"APP.EXE", r.v2.at("APP.EXE")},       {"CFG.INI", r.v1.at("CFG.INI")},
                            {"FONT.DAT", r.v2.at("FONT.DAT")},     {"DOCS/", ""},
                            {"DOCS/A.TXT", r.v1.at("DOCS/A.TXT")}, {"OLD.TXT", r.v1.at("OLD.TXT")},
                            {"README.TXT", r.v2.at("README.TXT")}};
    const std::pair<const char*, Tree> cases[] = {{"first release", r.v1},
                                                  {"second release", r.v2},
                                                  {"third release", r.v3},
                                                  {"a mixture", mixture},
                                                  {"another mixture", mixed_other_way}};
    for (const auto& [name, installed] : cases) {
        SCOPED_TRACE(name);
        RunResult run = install(installed);
        EXPECT_EQ(run.status, 0) << visible(run.err);
        EXPECT_EQ(read_tree(scratch / "app"), r.v3);
        // A missing file is verified, then written as an update is.
        for (const char* file : {"FONT.DAT", "LIB.DLL"})
            if (!installed.count(file)) {
                std::string name = file;
                EXPECT_NE(run.err.find("\r\nVerifying " + name + " " + VERIFIED),
                          std::string::npos);
                EXPECT_NE(
                    run.err.find("\r\nVerifying " + name + " \r\nUpdating  " + name + " " + OK),
                    std::string::npos)
                    << visible(run.err);
            }
        RunResult again = run_program(scratch / "SETUP.EXE", scratch / "app");
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.err.find("Updating"), std::string::npos) << visible(again.err);
        EXPECT_EQ(again.err.find("Adding"), std::string::npos) << visible(again.err);
        // HELP made and OLD.TXT deleted count as done again; APP.EXE,
        // CFG.INI, DOCS\A.TXT, FONT.DAT, LIB.DLL and HELP\H.TXT are up to
        // date.
        EXPECT_NE(again.err.find(summary(1, 0, 0, 1, 0, 6)), std::string::npos)
            << visible(again.err);
    }
}

// A user's own change and a missing file stop the run before anything
// changes, whichever release the other files are of; a file the first
// release lacks is refused where the user has a copy of their own.
TEST_F(VersionsTest, ACustomisedOrMissingFileIsRefusedBeforeAnythingChanges)
{
    Releases r = releases();
    build(r);
    Tree customised = r.v1;
    customised["APP.EXE"] += "patched by the user";
    Tree missing = r.v2;
    missing.erase("CFG.INI");
    Tree own_copies = r.v1;
    own_copies["FONT.DAT"] = "the user's own font\n";
    own_copies["LIB.DLL"] = "the user's own library\n";
    // The verification pass's lines, in the entries' order: files of a kind
    // together, by their names read from the end.
    auto verdicts = [](const std::string& app, const std::string& cfg, const std::string& lib,
                       const std::string& font, const std::string& docs) {
        return "\r\nVerifying APP.EXE " + app + "\r\nVerifying CFG.INI " + cfg +
               "\r\nVerifying LIB.DLL " + lib + "\r\nVerifying FONT.DAT " + font +
               "\r\nVerifying DOCS\\A.TXT " + docs;
    };
    struct Case {
        const char* name;
        Tree installed;
        std::string verdicts;
        std::vector<std::string> failed;
    } cases[] = {
        {"customised",
         customised,
         verdicts(INVALID, VERIFIED, VERIFIED, VERIFIED, VERIFIED),
         {"APP.EXE"}},
        {"missing",
         missing,
         verdicts(VERIFIED, NOT_FOUND, VERIFIED, UP_TO_DATE, VERIFIED),
         {"CFG.INI"}},
        {"own copies of files the first release lacks",
         own_copies,
         verdicts(VERIFIED, VERIFIED, INVALID, INVALID, VERIFIED),
         {"LIB.DLL", "FONT.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = install(c.installed);
        EXPECT_EQ(run.status, RESULT_VERIFY_FAILED);
        EXPECT_EQ(visible(run.err), visible(host_title_lines() + "\r\n\r\n" + c.verdicts + ABORTED +
                                            failure_report(c.failed) + "\r\n\r\n"));
        EXPECT_EQ(read_tree(scratch / "app"), c.installed);
    }
}

// The package as an installer that knows only the layout reads it: the
// alternatives' tag no longer matches, so only the entries' own streams,
// made for the second release, are known, and a file the first release
// lacks is missing to it.
TEST_F(VersionsTest, WithoutTheAlternativesAFileOfAnEarlierReleaseIsNeverReportedUpdated)
{
    Releases r = releases();
    write_tree(scratch / "v1", r.v1);
    write_tree(scratch / "v2", r.v2);
    write_tree(scratch / "v3", r.v3);
    inputs::BuildOptions o;
    o.earlier_old_dirs = {scratch / "v1"};
    o.old_dir = scratch / "v2";
    o.new_dir = scratch / "v3";
    for (bool verify_first : {true, false}) {
        SCOPED_TRACE(verify_first ? "verify first" : "no verification pass");
        o.verify_first = verify_first;
        plan::Plan plan = plan::plan_package(o);
        ASSERT_TRUE(plan.ok());
        int damaged = 0;
        for (writer::PackageEntry& e : plan.definition.entries)
            if (!e.extra_bytes.empty()) {
                e.extra_bytes[0] ^= 0x20;
                damaged++;
            }
        EXPECT_EQ(damaged, 4);  // APP.EXE, DOCS\\A.TXT, FONT.DAT and LIB.DLL
        make_installer(plan.definition, scratch / "PLAIN.EXE");

        RunResult run = install(r.v1, "PLAIN.EXE");
        EXPECT_NE(run.err.find("Verifying APP.EXE " + INVALID), std::string::npos)
            << visible(run.err);
        for (const char* missing : {"FONT.DAT", "LIB.DLL"}) {
            std::string name = missing;
            EXPECT_NE(run.err.find("Verifying " + name + " " + NOT_FOUND), std::string::npos)
                << visible(run.err);
            EXPECT_EQ(run.err.find("Updating  " + name), std::string::npos) << visible(run.err);
        }
        EXPECT_EQ(read_tree(scratch / "app")["APP.EXE"], r.v1.at("APP.EXE"));
        EXPECT_FALSE(fs::exists(scratch / "app/LIB.DLL"));
        EXPECT_EQ(run.status, verify_first ? RESULT_VERIFY_FAILED : RESULT_COMPLETE_WITH_FAILURES);

        run = install(r.v2, "PLAIN.EXE");
        EXPECT_EQ(run.status, 0) << visible(run.err);
        EXPECT_EQ(read_tree(scratch / "app"), r.v3);
    }
}

TEST_F(VersionsTest, ListShowsTheAlternativesAndCheckSaysWhichOldVersionAFileIs)
{
    Releases r = releases();
    build(r);
    RunResult text = pack({"list", "SETUP.EXE"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  3. update APP.EXE\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("       or old 9000 bytes 0x"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("update LIB.DLL\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("       or no old file, its stream "), std::string::npos) << text.out;
    RunResult json = pack({"list", "SETUP.EXE", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    auto listed = nlohmann::json::parse(json.out);
    EXPECT_TRUE(listed["flag_names"].dump().find("entry-extra") != std::string::npos);
    std::map<std::string, std::string> alternatives;  // each entry's, by size or as absent
    for (const auto& e : listed["entries"])
        if (e.contains("alternatives")) {
            ASSERT_EQ(e["alternatives"].size(), 1u);
            const auto& a = e["alternatives"][0];
            std::string name =
                e["type"].get<std::string>() + " " +
                e[e["type"] == "add" ? "new_name" : "target_name"].get<std::string>();
            alternatives[name] = a["absent"] ? "absent"
                                             : std::to_string(a["old_size"].get<uint32_t>());
        }
    // A file no old tree has stays a plain add.
    EXPECT_EQ(alternatives, (std::map<std::string, std::string>{{"update APP.EXE", "9000"},
                                                                {"update DOCS\\A.TXT", "20"},
                                                                {"update FONT.DAT", "absent"},
                                                                {"update LIB.DLL", "absent"}}));
    EXPECT_NE(text.out.find("add HELP\\H.TXT\n"), std::string::npos) << text.out;

    Tree installed = r.v1;
    installed["FONT.DAT"] = "the user's own font\n";
    write_tree(scratch / "app", installed);
    RunResult check = pack({"check", "SETUP.EXE", "app"});
    EXPECT_NE(check.out.find("old\tupdate\tAPP.EXE\t(an earlier old version, 9000 bytes 0x"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("old\tupdate\tCFG.INI\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("old\tupdate\tLIB.DLL\t(missing, as in an earlier old version "
                             "without it: the update writes it)\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("neither\tupdate\tFONT.DAT\t(the update would fail)\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.status, 0);
}

// Releases that spell a directory and a file otherwise only in letter
// case hold one name to the installer: one update with the other release's
// stream, no delete, add or directory entry, and either release becomes
// the last under the spelling it has.
TEST_F(VersionsTest, ReleasesThatSpellANameInOtherLetterCaseShareOneEntry)
{
    std::string program = random_text(9000, 22);
    Releases r;
    r.v1 = {{"BIN/", ""}, {"BIN/APP.EXE", program}};
    r.v2 = {{"Bin/", ""}, {"Bin/App.exe", with_edits(program, 1)}};
    r.v3 = {{"bin/", ""}, {"bin/app.exe", with_edits(with_edits(program, 1), 2)}};
    build(r);
    EXPECT_NE(built.find(": 1 entries (0 directories made, 0 removed; 0 files added, 0 deleted, "
                         "1 updated, 0 sent whole, 0 moved)"),
              std::string::npos)
        << built;
    const Tree* olds[] = {&r.v1, &r.v2};
    for (const Tree* old : olds) {
        RunResult run = install(*old);
        EXPECT_EQ(run.status, 0) << visible(run.err);
        Tree after = read_tree(scratch / "app");
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after.rbegin()->second, r.v3.at("bin/app.exe"));
    }
}

// Old trees that add no other version leave the package as two trees make
// it, byte for byte, without the extra-data items.
TEST_F(VersionsTest, OldTreesOfOneVersionMakeTheSameInstallerAsTwoTrees)
{
    Releases r = releases();
    write_tree(scratch / "v2", r.v2);
    write_tree(scratch / "v2b", r.v2);
    write_tree(scratch / "v3", r.v3);
    ASSERT_EQ(pack({"build", "v2", "v3", "-o", "TWO.EXE"}).status, 0);
    ASSERT_EQ(pack({"build", "v2b", "v2", "v3", "-o", "THREE.EXE"}).status, 0);
    EXPECT_TRUE(writer::read_file_bytes(scratch / "TWO.EXE") ==
                writer::read_file_bytes(scratch / "THREE.EXE"));
    RunResult listed = pack({"list", "TWO.EXE"});
    EXPECT_EQ(listed.out.find("entry-extra"), std::string::npos) << listed.out;
}

TEST_F(VersionsTest, TheManifestNamesTheOldTreesAsAListAndNoTreeTakesTheOutput)
{
    Releases r = releases();
    build(r);
    write_tree(scratch.path(),
               {{"pack.toml", "old = [\"v1\", \"v2\"]\nnew = \"v3\"\noutput = \"M.EXE\"\n"}});
    RunResult b = pack({"build", "--manifest", "pack.toml"});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(writer::read_file_bytes(scratch / "M.EXE") ==
                writer::read_file_bytes(scratch / "SETUP.EXE"));

    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"build", "v3", "-o", "ONE.EXE"}, "at least one old tree and the new one"},
        {{"build", "v1", "v2", "v3", "-o", "v1/IN.EXE"}, "lies inside the old tree"},
    };
    for (const auto& [args, why] : refused) {
        RunResult no = pack(args);
        EXPECT_NE(no.status, 0) << args[1];
        EXPECT_NE(no.err.find(why), std::string::npos) << no.err;
    }
    EXPECT_FALSE(fs::exists(scratch / "v1/IN.EXE"));
}

// The name of the file an update entry of the installer builds.
std::string temporary_built_name(const fs::path& installer, const std::string& target)
{
    for (const inspect::ListedEntry& e : inspect::read_package(installer).entries)
        if (target == e.record.target_name) {
            char name[DOS_NAME_SIZE];
            write_temporary_name(name, entry_identity(e.record), "TMP");
            return name;
        }
    return "";
}

// A run cut off after the installed file of the first release went to its
// backup name and before the rebuilt file took its place, and while the
// library the first release lacks was half written: the rerun finds that
// old version under the backup name, takes it back, builds the library
// again and completes. A missing file has no old version to back up.
TEST_F(VersionsTest, ARerunCompletesACutOffUpdateOfAnEarlierRelease)
{
    Releases r = releases();
    build(r, {"--backup", ".BAK"});
    Tree cut_off = r.v1;
    cut_off["APP.BAK"] = cut_off.at("APP.EXE");
    cut_off.erase("APP.EXE");
    std::string half_built = temporary_built_name(scratch / "SETUP.EXE", "LIB.DLL");
    ASSERT_FALSE(half_built.empty());
    cut_off[half_built] = r.v3.at("LIB.DLL").substr(0, 7);
    RunResult run = install(cut_off);
    EXPECT_EQ(run.status, 0) << visible(run.err);
    Tree expected = r.v3;
    expected["APP.BAK"] = r.v1.at("APP.EXE");
    expected["CFG.BAK"] = r.v1.at("CFG.INI");
    expected["DOCS/A.BAK"] = r.v1.at("DOCS/A.TXT");
    EXPECT_EQ(read_tree(scratch / "app"), expected);
}

// Three releases in a row of a published package (scripts/fetch_pairs.sh).
TEST_F(VersionsTest, RealReleasesInARowAllBecomeTheLast)
{
    fs::path series = version_pairs_cache() / "lodash-series";
    if (!fs::is_directory(series / "v3"))
        GTEST_SKIP() << "no releases in " << series << " (scripts/fetch_pairs.sh fetches them)";
    RunResult b = pack({"build", (series / "v1").string(), (series / "v2").string(),
                        (series / "v3").string(), "-o", "SETUP.EXE"});
    ASSERT_EQ(b.status, 0) << b.err;
    Tree v1 = read_tree(series / "v1"), v2 = read_tree(series / "v2"),
         v3 = read_tree(series / "v3");
    // Every other file of the second release over the first.
    Tree mixture = v1;
    bool take = false;
    for (const auto& [name, content] : v2)
        if ((take = !take))
            mixture[name] = content;
    const std::pair<const char*, const Tree*> cases[] = {
        {"first", &v1}, {"second", &v2}, {"third", &v3}, {"mixture", &mixture}};
    for (const auto& [name, installed] : cases) {
        SCOPED_TRACE(name);
        RunResult run = install(*installed);
        EXPECT_EQ(run.status, 0) << visible(
            run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0));
        EXPECT_TRUE(read_tree(scratch / "app") == v3);
        RunResult again = run_program(scratch / "SETUP.EXE", scratch / "app");
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.err.find("Updating"), std::string::npos);
    }
}

}  // namespace
}  // namespace veyrand::test
