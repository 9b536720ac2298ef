// veyrand-pack try with the host stub: the rehearsal shows the installer's
// console as a user sees it, its status with its meaning, and every way the
// result differs from the new version; it leaves the old version and the
// temporary directory as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "builder_fixtures.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

// Runs the pack tool's try command on installers it has just built and checks its exit status, its
// printed report and what it leaves on disk. The base fixture points TMPDIR into a private scratch
// directory, and its TearDown fails a test whose rehearsals left anything there. A derived fixture
// adds two small dated trees and an installer between them, so that cases can vary the installed
// copy and the expected tree. Across the cases try itself answers 0 for a result equal to the new
// version, 1 for a different one and 2 when the rehearsal could not be carried out.
const fs::path PACK = VEYRAND_PACK;
const fs::path SAMPLES = VEYRAND_SAMPLES;
const std::string DEMO_OLD = (SAMPLES / "hello-1.0").string();
const std::string DEMO_NEW = (SAMPLES / "hello-1.1").string();

void set_time(const fs::path& path, time_t when)
{
    // The first element is the access time, the second the modification time; both are set to the
    // same whole second.
    struct timespec t[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

class TryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each rehearsal's scratch space goes here, so that its removal shows.
        fs::create_directories(scratch / "tmp");
        // Must come before the first pack() call, since the tool takes its environment from this
        // process.
        setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << "a rehearsal left its scratch copy";
        unsetenv("TMPDIR");
    }

    RunResult pack(const std::vector<std::string>& args)
    {
        // The scratch directory is the working directory, so plain names such as HELLO.EXE or old
        // in the arguments mean files in it.
        return run_program(PACK, scratch.path(), "", args);
    }

    void build(const std::string& old_dir, const std::string& new_dir, const std::string& installer,
               const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"build", old_dir,   new_dir,
                                         "-o",    installer, "--no-progress"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult built = pack(args);
        // A fatal assertion leaves only this function. Called from SetUp, it also makes gtest skip
        // the test body.
        ASSERT_EQ(built.status, 0) << built.err;
    }

    // Both console streams of the installer run directly in a copy of
    // old_dir, in the order it wrote them.
    std::string console_of(const std::string& installer, const std::string& old_dir)
    {
        // The installer changes the directory it runs in, so it gets a copy and old_dir stays
        // usable for the rehearsal.
        fs::copy(old_dir, scratch / "direct", fs::copy_options::recursive);
        // sh takes the argument after the command string as $0, so the path needs no quoting of
        // its own. Sending stderr into stdout gives one stream, which keeps the order of writing
        // that two separate captures would lose.
        RunResult direct = run_program("/bin/sh", scratch / "direct", "",
                                       {"-c", "exec \"$0\" 2>&1", (scratch / installer).string()});
        fs::remove_all(scratch / "direct");
        return direct.out;
    }

    Scratch scratch;
};

TEST_F(TryTest, DemoShowsTheConsoleAsWrittenAndEqualsTheNewVersion)
{
    build(DEMO_OLD, DEMO_NEW, "HELLO.EXE", {"--verify-first", "--description", "Updates HELLO"});
    Tree old_before = read_tree(DEMO_OLD);
    std::string console = console_of("HELLO.EXE", DEMO_OLD);
    // Without this, an installer that failed the same way in both runs would still satisfy the
    // comparison below.
    ASSERT_NE(console.find("Update Complete!"), std::string::npos) << visible(console);

    RunResult tried = pack({"try", "HELLO.EXE", DEMO_OLD, DEMO_NEW});
    EXPECT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(visible(tried.out),
              visible("Running HELLO.EXE in a copy of " + DEMO_OLD + ":\n\n" + console +
                      "\nExit status 0: the update ran and no entry failed.\n"
                      "The result equals " +
                      DEMO_NEW + ": 6 files and 2 directories, by bytes and by DOS file times.\n"));
    EXPECT_EQ(tried.err, "");
    EXPECT_EQ(read_tree(DEMO_OLD), old_before);
}

// Into a file or a pipe the rehearsal's report of the installer's console
// reads as text, as the installer's own log does: UTF-8 under a UTF-8
// locale, Unix line ends; the exact bytes when VEYRAND_CONSOLE=dos.
TEST_F(TryTest, TheConsoleReportReadsAsTextInALog)
{
    build(DEMO_OLD, DEMO_NEW, "HELLO.EXE");
    RunResult exact = pack({"try", "HELLO.EXE", DEMO_OLD, DEMO_NEW});
    ASSERT_EQ(exact.status, 0) << exact.err;
    ASSERT_NE(exact.out.find("\xF0\xF0\xF0>> Successful!\r\n"), std::string::npos);
    RunResult text = run_program("/bin/sh", scratch.path(), "",
                                 {"-c", "unset VEYRAND_CONSOLE; LC_ALL=C.UTF-8 exec \"$0\" \"$@\"",
                                  PACK.string(), "try", "HELLO.EXE", DEMO_OLD, DEMO_NEW});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\u2261\u2261\u2261>> Successful!\n"), std::string::npos)
        << visible(text.out);
    EXPECT_EQ(text.out.find('\r'), std::string::npos) << visible(text.out);
}

// An arm64 installer on a machine of another processor runs under
// qemu-aarch64, with the console the x86-64 installer of the same package
// shows, and its result is compared as any other's.
TEST_F(TryTest, AnArm64InstallerRunsUnderItsEmulatorWithTheSameConsole)
{
    if (!fs::exists(PACK.parent_path() / "veyrand-install-arm64"))
        GTEST_SKIP() << "no arm64 stub was built (scripts/setup.sh installs what it needs)";
    if (std::system("command -v qemu-aarch64 >/dev/null") != 0)
        GTEST_SKIP() << "qemu-aarch64 not found (the Debian package qemu-user)";
    utsname machine{};
    if (uname(&machine) != 0 || std::string(machine.machine) != "x86_64")
        GTEST_SKIP() << "this machine is no x86-64 one, for which the arm64 stub is foreign";
    build(DEMO_OLD, DEMO_NEW, "HELLO.EXE");
    build(DEMO_OLD, DEMO_NEW, "HELLOARM", {"--stub", "linux-arm64"});
    std::string console = console_of("HELLO.EXE", DEMO_OLD);
    RunResult tried = pack({"try", "HELLOARM", DEMO_OLD, DEMO_NEW});
    EXPECT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(visible(tried.out),
              visible("Running HELLOARM under qemu-aarch64 in a copy of " + DEMO_OLD + ":\n\n" +
                      console +
                      "\nExit status 0: the update ran and no entry failed.\n"
                      "The result equals " +
                      DEMO_NEW + ": 6 files and 2 directories, by bytes and by DOS file times.\n"));

    // Without the emulator it is refused, saying what it needs.
    std::string path = getenv("PATH");
    setenv("PATH", (scratch / "no-programs").c_str(), 1);
    RunResult refused = pack({"try", "HELLOARM", DEMO_OLD, DEMO_NEW});
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("HELLOARM is for Linux on arm64, and this machine is Linux x86_64: "
                               "its rehearsal needs qemu-aarch64 (the Debian package qemu-user)"),
              std::string::npos)
        << refused.err;
}

// A run on DOS is refused before anything is copied where a tree passes
// what the DOS machine holds, and the refusal names the limit: FAT16's
// largest file for any DOS, the size of the disk try makes for FreeDOS.
// Files are sparse, so that they cost no disk.
TEST_F(TryTest, TreesPastWhatTheDosMachineHoldsAreRefusedNamingTheLimit)
{
    build(DEMO_OLD, DEMO_NEW, "DOS.EXE", {"--stub", "dos"});
    struct Case {
        uint64_t size;
        const char* dos;
        const char* said;
    };
    const Case cases[] = {
        {70000000, "freedos",
         " bytes of files, more than the 67060224-byte disk try makes for FreeDOS holds; "
         "rehearse it under DOSBox (--dos dosbox)\n"},
        {2147483648u, "dosbox",
         "error: old/BIG.DAT is 2147483648 bytes; MS-DOS keeps at most 2 GiB - 1 (2147483647 "
         "bytes) in a file, so no DOS can hold it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos);
        fs::remove_all(scratch / "old");
        fs::copy(DEMO_OLD, scratch / "old", fs::copy_options::recursive);
        std::ofstream(scratch / "old/BIG.DAT").close();
        fs::resize_file(scratch / "old/BIG.DAT", c.size);
        RunResult tried = pack({"try", "DOS.EXE", "old", "--dos", c.dos});
        EXPECT_EQ(tried.status, 2);
        EXPECT_EQ(tried.out, "");
        EXPECT_NE(tried.err.find(c.said), std::string::npos) << tried.err;
    }
}

// A small update whose installed copies and expected trees are varied: A.TXT
// changes, SAME.TXT is the same in both versions but dated differently,
// GONE.TXT goes and NEWDIR/N.TXT comes.
// A.TXT is long enough to go as a delta, which a customised copy fails.
std::string manual(const std::string& line_100)
{
    return numbered_lines("manual", 0, 100) + line_100 + numbered_lines("manual", 101, 200);
}
const Tree OLD_VERSION = {{"A.TXT", manual("line 100 of the manual\r\n")},
                          {"SAME.TXT", "same\n"},
                          {"GONE.TXT", "gone\n"}};
const Tree NEW_VERSION = {{"A.TXT", manual("LINE 100 of the manual\r\n")},
                          {"SAME.TXT", "same\n"},
                          {"NEWDIR/", ""},
                          {"NEWDIR/N.TXT", "n\n"}};
const time_t OLD_TIME = 1500000000, NEW_TIME = 1700000000;

class TryDifferences : public TryTest {
protected:
    void SetUp() override
    {
        TryTest::SetUp();
        lay_out("old", OLD_VERSION, {}, OLD_TIME);
        lay_out("new", NEW_VERSION, {}, NEW_TIME);
        build("old", "new", "SETUP.EXE");
    }

    // tree with every file dated when, then over written on top of it.
    void lay_out(const std::string& dir, const Tree& tree, const Tree& over, time_t when)
    {
        // Clears what an earlier case wrote, such as MINE.TXT or MORE.TXT, which would otherwise
        // show up as a difference in the next one.
        fs::remove_all(scratch / dir);
        write_tree(scratch / dir, tree);
        for (const auto& [name, content] : tree)
            if (name.back() != '/')
                set_time(scratch / dir / name, when);
        // Comes after the dating, so files from over carry the current time; a case that needs a
        // certain date sets it afterwards.
        write_tree(scratch / dir, over);
    }
};

TEST_F(TryDifferences, EachDifferenceIsNamed)
{
    struct Case {
        const char* name;
        Tree installed;  // written over the old version
        Tree expected;   // written over the new version
        time_t n_time;   // of the expected NEWDIR/N.TXT
        // The status of try, not the installer's: in the second case the installer exits with 4
        // and try with 1.
        int status;
        const char* exit_line;
        std::string compared;  // what try prints last
    };
    const Case cases[] = {
        {"the old version gives the new one; SAME.TXT keeps its installed date",
         {},
         {},
         NEW_TIME,
         0,
         "Exit status 0: the update ran and no entry failed.\n",
         "The result equals expected: 3 files and 1 directories, by bytes and by DOS file "
         "times.\n"},
        {"a customised file fails the verification, so nothing changes, and a file of the user's "
         "stays",
         {{"A.TXT", manual("Line 100 of the manual\r\n")}, {"MINE.TXT", "mine\n"}},
         {},
         NEW_TIME,
         1,
         "Exit status 4: verification found missing or wrong files; nothing was changed.\n",
         "The result differs from expected in 5 places:\n"
         "  A.TXT: contents differ (same size, 4690 bytes)\n"
         "  NEWDIR: missing (a directory of the new version)\n"
         "  NEWDIR/N.TXT: missing (a file of the new version)\n"
         "  GONE.TXT: not in the new version (a file)\n"
         "  MINE.TXT: not in the new version (a file)\n"},
        {"an expected tree with another file, another size and another date",
         {},
         {{"MORE.TXT", "more\n"}, {"SAME.TXT", "same, but longer\n"}},
         1600000000,
         1,
         "Exit status 0: the update ran and no entry failed.\n",
         "The result differs from expected in 3 places:\n"
         "  MORE.TXT: missing (a file of the new version)\n"
         "  NEWDIR/N.TXT: dated 2023-11-14 22:13:20, the new version 2020-09-13 12:26:40\n"
         "  SAME.TXT: contents differ: 5 bytes, the new version's 17\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay_out("installed", OLD_VERSION, c.installed, OLD_TIME);
        lay_out("expected", NEW_VERSION, c.expected, NEW_TIME);
        // Dates N.TXT again after lay_out gave it NEW_TIME. With 1600000000 the contents still
        // agree and the date alone makes the difference reported in the third case.
        set_time(scratch / "expected" / "NEWDIR" / "N.TXT", c.n_time);

        RunResult tried = pack({"try", "SETUP.EXE", "installed", "expected"});
        EXPECT_EQ(tried.status, c.status) << tried.err;
        // Only the end of the output is compared, as the installer's console comes before it. The
        // leading newline requires the exit line to start a line.
        std::string end = std::string("\n") + c.exit_line + c.compared;
        // Fatal because the subtraction below is unsigned: a shorter output would wrap round and
        // make substr throw.
        ASSERT_GE(tried.out.size(), end.size()) << tried.out;
        EXPECT_EQ(tried.out.substr(tried.out.size() - end.size()), end) << tried.out;
    }
}

TEST_F(TryDifferences, InputReachesThePasswordPromptAndKeepLeavesTheResult)
{
    write_tree(scratch.path(), {{"PW.TXT", "Sesame\n"}, {"WRONG.TXT", "Open\n"}});
    build("old", "new", "LOCKED.EXE", {"--password-file", "PW.TXT"});
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* shown;
        bool kept;
    };
    // The order matters: the case without --keep runs first, while kept does not exist yet, and
    // the last one creates it for the comparison after the loop.
    const Case cases[] = {
        {{"--password-file", "WRONG.TXT"},
         1,
         "Exit status 3: wrong password (or too little memory to start).\n",
         false},
        {{"--input", "PW.TXT", "--keep", "kept"},
         0,
         "Exit status 0: the update ran and no entry failed.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args = {"try", "LOCKED.EXE", "old", "new"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult tried = pack(args);
        EXPECT_EQ(tried.status, c.status) << tried.err;
        EXPECT_NE(tried.out.find(c.shown), std::string::npos) << tried.out;
        EXPECT_EQ(fs::exists(scratch / "kept"), c.kept);
    }
    EXPECT_EQ(read_tree(scratch / "kept"), read_tree(scratch / "new"));
}

// The copy is made as cp -a makes it: a symbolic link stays a link, which
// the installer reads through and replaces by the new file.
TEST_F(TryDifferences, ATreeWithSymbolicLinksIsCopiedWithThem)
{
    lay_out("linked", {{"DATA/", ""}, {"DATA/A.TXT", manual("line 100 of the manual\r\n")}}, {},
            OLD_TIME);
    fs::create_symlink("DATA/A.TXT", scratch / "linked" / "LINK.TXT");
    lay_out("relinked",
            {{"DATA/", ""},
             {"DATA/A.TXT", manual("line 100 of the manual\r\n")},
             {"LINK.TXT", manual("LINE 100 of the manual\r\n")}},
            {}, NEW_TIME);
    build("linked", "relinked", "LINKED.EXE", {"--follow-symlinks"});
    RunResult tried = pack({"try", "LINKED.EXE", "linked", "relinked"});
    EXPECT_EQ(tried.status, 0) << tried.out << tried.err;
    EXPECT_EQ(tried.out.find("not copied"), std::string::npos) << tried.out;
    EXPECT_NE(tried.out.find("The result equals relinked"), std::string::npos) << tried.out;
    EXPECT_TRUE(fs::is_symlink(scratch / "linked" / "LINK.TXT"));
}

// The new version is compared as a build takes it: a symbolic link as the
// file it points to where the build followed it, and what no build takes
// (a pipe, a link the filters given do not follow) as a difference, never
// passed over.
TEST_F(TryDifferences, TheNewVersionIsComparedAsTheBuildTookIt)
{
    auto link_outside = [](const fs::path& dir) {
        fs::path outside = dir.parent_path() / "N-OUTSIDE.TXT";
        fs::rename(dir / "NEWDIR" / "N.TXT", outside);
        fs::create_symlink(outside, dir / "NEWDIR" / "N.TXT");
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> arrange;  // in a copy of the new version
        std::vector<std::string> options;
        int status;
        const char* compared;
    };
    const Case cases[] = {
        {"a link the build followed",
         link_outside,
         {"--follow-symlinks"},
         0,
         "The result equals linked: 3 files and 1 directories"},
        {"a link not followed here",
         link_outside,
         {},
         1,
         "  NEWDIR/N.TXT: not in the new version (a file)\n"
         "  NEWDIR/N.TXT: in the new version it is a symbolic link (give --follow-symlinks where "
         "the build followed it)\n"},
        {"a pipe",
         [](const fs::path& dir) { mkfifo((dir / "NEWDIR" / "PIPE").c_str(), 0600); },
         {"--follow-symlinks"},
         1,
         "The result differs from linked in 1 place:\n"
         "  NEWDIR/PIPE: in the new version it is a special file (device, socket or pipe); the "
         "installer can only carry ordinary files\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay_out("linked", NEW_VERSION, {}, NEW_TIME);
        c.arrange(scratch / "linked");
        std::vector<std::string> args = {"try", "SETUP.EXE", "old", "linked"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult tried = pack(args);
        EXPECT_EQ(tried.status, c.status) << tried.err;
        EXPECT_NE(tried.out.find(c.compared), std::string::npos) << tried.out;
    }
}

// Names the build left out by its filters are left out of the comparison
// too, and named, whether the filters come as options or in the build's
// manifest; without them the same rehearsal finds the left-out names.
TEST_F(TryDifferences, TheBuildsFiltersLeaveTheSameNamesOutOfTheComparison)
{
    lay_out("old_ci", OLD_VERSION, {{".git/HEAD", "old head\n"}, {"CI.SH", "old"}}, OLD_TIME);
    lay_out("new_ci", NEW_VERSION, {{".git/HEAD", "new head\n"}, {"CI.SH", "new"}}, NEW_TIME);
    build("old_ci", "new_ci", "FILTERED.EXE", {"--exclude", ".*", "--exclude", "CI.SH"});
    write_tree(scratch.path(), {{"build.toml", "exclude = [\".*\", \"CI.SH\"]\n"}});
    RunResult unfiltered = pack({"try", "FILTERED.EXE", "old_ci", "new_ci"});
    EXPECT_EQ(unfiltered.status, 1) << unfiltered.out;
    EXPECT_NE(unfiltered.out.find(".git/HEAD: contents differ"), std::string::npos)
        << unfiltered.out;
    const std::vector<std::vector<std::string>> filters = {
        {"--exclude", ".*", "--exclude", "CI.SH"}, {"--manifest", "build.toml"}};
    for (const std::vector<std::string>& filter : filters) {
        SCOPED_TRACE(filter.front());
        std::vector<std::string> args = {"try", "FILTERED.EXE", "old_ci", "new_ci"};
        args.insert(args.end(), filter.begin(), filter.end());
        RunResult tried = pack(args);
        EXPECT_EQ(tried.status, 0) << tried.out << tried.err;
        EXPECT_NE(tried.out.find("Left out of the comparison by --exclude, as the build leaves "
                                 "them out: 2 names (.git, CI.SH).\n"),
                  std::string::npos)
            << tried.out;
        EXPECT_NE(tried.out.find("The result equals new_ci"), std::string::npos) << tried.out;
    }
}

// A file the run replaces or deletes without knowing it is named before
// the run: one of the user's under a backup name, which makes room for the
// backup; one under a name the update adds, which goes to the backup name
// where the package keeps backups; a changed file that a delete removes.
TEST_F(TryDifferences, FilesTheRunDoesNotKnowAreNamedBeforeTheRun)
{
    build("old", "new", "BACKUP.EXE", {"--backup", ".BAK"});
    struct Case {
        const char* installer;
        Tree installed;
        const char* named;
    };
    const Case cases[] = {
        {"BACKUP.EXE", {{"A.BAK", "my notes\n"}}, "A.BAK will be replaced by the backup.\n"},
        {"BACKUP.EXE",
         {{"NEWDIR/", ""}, {"NEWDIR/N.TXT", "mine\n"}},
         "NEWDIR\\N.TXT is not the version the package knows: the added file replaces it, and "
         "it is kept as NEWDIR\\N.BAK.\n"},
        {"SETUP.EXE",
         {{"NEWDIR/", ""}, {"NEWDIR/N.TXT", "mine\n"}},
         "NEWDIR\\N.TXT is not the version the package knows: the added file replaces it, and "
         "no copy is kept.\n"},
        {"SETUP.EXE",
         {{"GONE.TXT", "changed\n"}},
         "GONE.TXT is not the version the package knows: the delete removes it, and no copy is "
         "kept.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        fs::remove_all(scratch / "installed");
        lay_out("installed", OLD_VERSION, c.installed, OLD_TIME);
        RunResult tried = pack({"try", c.installer, "installed"});
        EXPECT_EQ(tried.status, 0) << tried.err;
        std::string opening = std::string(c.named) + "Running " + c.installer;
        EXPECT_EQ(tried.out.substr(0, opening.size()), opening);
    }
}

TEST_F(TryTest, BadUsageAndWhatCannotBeRunGiveStatusTwo)
{
    build(DEMO_OLD, DEMO_NEW, "HELLO.EXE");
    write_tree(scratch.path(),
               {{"full/A.TXT", "a"}, {"NOTRUN", "not a program"}, {"MZ.EXE", "MZ no package"}});
    fs::copy_file(scratch / "HELLO.EXE", scratch / "NOEXEC.EXE");
    fs::permissions(scratch / "NOEXEC.EXE", fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"try"}, "INSTALLER is required"},
        {{"try", "HELLO.EXE"}, "OLD_DIR is required"},
        {{"try", "HELLO.EXE", DEMO_OLD, DEMO_NEW, "more"}, "unexpected argument more"},
        {{"try", "HELLO.EXE", DEMO_OLD, "--frob"}, "unknown option --frob"},
        {{"try", "HELLO.EXE", DEMO_OLD, "--input"}, "--input: 1 required FILE missing"},
        {{"try", "HELLO.EXE", DEMO_OLD, "--dos", "frob"},
         "--dos takes freedos or dosbox, not \"frob\""},
        {{"try", "NOPE.EXE", DEMO_OLD}, "veyrand-pack: error: NOPE.EXE does not exist\n"},
        {{"try", "HELLO.EXE", "nodir"}, "nodir does not exist"},
        {{"try", "HELLO.EXE", DEMO_OLD, "nodir"}, "nodir does not exist"},
        {{"try", "HELLO.EXE", "NOTRUN"}, "NOTRUN is not a directory"},
        {{"try", "HELLO.EXE", DEMO_OLD, "--input", "nofile"}, "the input nofile is not a file"},
        {{"try", "HELLO.EXE", DEMO_OLD, "--keep", "full"}, "--keep needs a new or empty directory"},
        {{"try", "NOEXEC.EXE", DEMO_OLD}, "cannot run NOEXEC.EXE"},
        // Only an installer is run, whichever stub it would be.
        {{"try", "NOTRUN", DEMO_OLD}, "NOTRUN: holds no package"},
        {{"try", "MZ.EXE", DEMO_OLD}, "MZ.EXE: holds no package"},
        {{"try", "/bin/ls", DEMO_OLD}, "/bin/ls: holds no package"},
    };
    for (const auto& [args, said] : cases) {
        SCOPED_TRACE(args.back());
        RunResult tried = pack(args);
        EXPECT_EQ(tried.status, 2);
        EXPECT_NE(tried.err.find(said), std::string::npos) << tried.err;
        EXPECT_EQ(tried.out.find("Exit status"), std::string::npos) << tried.out;
    }
}

// veyrand-pack try running in the background, its standard input and
// output pipes held by the test.
struct Rehearsing {
    pid_t pid = -1;
    int input = -1;   // what the installer reads
    int output = -1;  // what the rehearsal shows

    Rehearsing(const fs::path& cwd, const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            if (chdir(cwd.c_str()) != 0)
                _exit(127);
            std::vector<std::string> texts = {PACK.string()};
            texts.insert(texts.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& t : texts)
                argv.push_back(t.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input = in[1];
        output = out[0];
    }
    ~Rehearsing()
    {
        for (int fd : {input, output})
            if (fd >= 0)
                close(fd);
    }

    // Reads the output until it holds text; false after 30 s without it.
    bool wait_for(const std::string& text)
    {
        std::string shown;
        while (shown.find(text) == std::string::npos) {
            pollfd p = {output, POLLIN, 0};
            char buffer[4096];
            if (poll(&p, 1, 30000) <= 0)
                return false;
            ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            shown.append(buffer, size_t(n));
        }
        return true;
    }

    // The signal veyrand-pack ended by; 0 when it exited.
    int end_signal()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
};

// The processes whose working directory lies under dir.
std::vector<std::string> working_in(const fs::path& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
        if (!ec && cwd.string().rfind(dir.string(), 0) == 0)
            found.push_back(entry.path().filename().string() + " in " + cwd.string());
    }
    return found;
}

// A rehearsal ended by a signal while the installer waits at its password
// prompt ends the installer and removes its scratch copy (checked by the
// fixture), then ends by that signal; a closed output pipe ends it so the
// moment the installer writes. With --keep the copy stays and is named.
TEST_F(TryTest, ASignalEndsTheInstallerAndRemovesTheScratchCopy)
{
    write_tree(scratch.path(), {{"PW.TXT", "Sesame\n"}});
    build(DEMO_OLD, DEMO_NEW, "LOCKED.EXE", {"--password-file", "PW.TXT"});
    std::signal(SIGPIPE, SIG_IGN);
    struct Case {
        int signal;
        bool keep;
    };
    for (const Case& c :
         {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGPIPE, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.keep ? " with --keep" : ""));
        std::vector<std::string> args = {"try", "LOCKED.EXE", DEMO_OLD};
        if (c.keep)
            args.insert(args.end(), {"--keep", "kept"});
        Rehearsing rehearsing(scratch.path(), args);
        ASSERT_GT(rehearsing.pid, 0);
        ASSERT_TRUE(rehearsing.wait_for("Password:"));
        if (c.signal == SIGPIPE) {
            close(rehearsing.output);
            rehearsing.output = -1;
            ASSERT_EQ(write(rehearsing.input, "wrong\n", 6), 6);
        } else {
            kill(rehearsing.pid, c.signal);
        }
        EXPECT_EQ(rehearsing.end_signal(), c.signal);
        EXPECT_EQ(working_in(scratch / "tmp"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(scratch / "kept"));
        if (c.keep) {
            EXPECT_FALSE(fs::is_empty(scratch / "tmp"));
            fs::remove_all(scratch / "tmp");
            fs::create_directory(scratch / "tmp");
        }
    }
    std::signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace veyrand::test
