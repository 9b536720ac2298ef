// veyrand-pack try with an MS-DOS installer: the demo rehearsed under
// veyrand-pack try with an MS-DOS installer: the demo rehearsed under
// DOSBox and on FreeDOS shows the console the host installer of the same
// package shows, in the same order, and so does its rollback after it; on
// FreeDOS the result is compared by DOS file times too; a tree that is not
// the old version is named; without DOSBox or QEMU the rehearsal says what
// to install.
#include <gtest/gtest.h>

#include "support/e2e.h"

namespace veyrand::test {
namespace {

// The three paths come from macros that the build defines.
const fs::path PACK = VEYRAND_PACK;
const fs::path SAMPLES = VEYRAND_SAMPLES;
const std::string DEMO_OLD = (SAMPLES / "hello-1.0").string();
const std::string DEMO_NEW = (SAMPLES / "hello-1.1").string();
const char* const TIMES_NOT_COMPARED =
    "DOSBox does not set the file times a program asks for, so they are not compared.\n";

// GoogleTest makes a new fixture object for each test, so each one gets its own scratch directory
// with both packages built in it.
class DosTry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop value serves as both the stub choice and the file name, so dos.EXE and host.EXE
        // are built from the same two trees.
        for (const char* stub : {"dos", "host"}) {
            RunResult built = pack({"build", DEMO_OLD, DEMO_NEW, "-o", std::string(stub) + ".EXE",
                                    "--stub", stub, "--no-progress"});
            // A fatal failure in SetUp keeps the test body from running against a package that was
            // not built.
            ASSERT_EQ(built.status, 0) << built.err;
        }
    }

    // The scratch directory is the working directory, which is why the tests can pass bare names
    // such as dos.EXE and custom.
    RunResult pack(const std::vector<std::string>& args)
    {
        return run_program(PACK, scratch.path(), "", args);
    }

    Scratch scratch;
};

TEST_F(DosTry, DemoUnderDosBoxShowsTheHostInstallersConsoleInOrder)
{
    fs::copy(DEMO_OLD, scratch / "direct", fs::copy_options::recursive);
    RunResult host = run_program("/bin/sh", scratch / "direct", "",
                                 {"-c", "exec \"$0\" 2>&1", (scratch / "host.EXE").string()});
    ASSERT_EQ(host.status, 0);

    RunResult tried = pack({"try", "dos.EXE", DEMO_OLD, DEMO_NEW, "--dos", "dosbox"});
    EXPECT_EQ(tried.status, 0) << tried.err;
    // Each long step is told as it begins, on the error output.
    EXPECT_EQ(tried.err.find("veyrand-pack: copying " + DEMO_OLD + " (6 files, "), 0u) << tried.err;
    EXPECT_NE(tried.err.find(" bytes) for DOSBox\nveyrand-pack: running the installer on DOSBox "
                             "(at most 600 seconds)\n"),
              std::string::npos)
        << tried.err;
    EXPECT_EQ(visible(tried.out), visible("Running dos.EXE under DOSBox in a copy of " + DEMO_OLD +
                                          ":\n\n" + with_msdos_title(host.out) +
                                          "\nExit status 0: the update ran and no entry failed.\n" +
                                          TIMES_NOT_COMPARED + "The result equals " + DEMO_NEW +
                                          ": 6 files and 2 directories, by bytes.\n"));
}

// FreeDOS is the choice where QEMU is there, and it sets the times the
// installer asks for, so the result is compared by them too.
TEST_F(DosTry, DemoOnFreedosShowsTheHostInstallersConsoleAndComparesTimes)
{
    fs::copy(DEMO_OLD, scratch / "direct", fs::copy_options::recursive);
    RunResult host = run_program("/bin/sh", scratch / "direct", "",
                                 {"-c", "exec \"$0\" 2>&1", (scratch / "host.EXE").string()});
    ASSERT_EQ(host.status, 0);

    RunResult tried = pack({"try", "dos.EXE", DEMO_OLD, DEMO_NEW});
    EXPECT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(visible(tried.out),
              visible("Running dos.EXE on FreeDOS in a copy of " + DEMO_OLD + ":\n\n" +
                      with_msdos_title(host.out) +
                      "\nExit status 0: the update ran and no entry failed.\n" +
                      "The result equals " + DEMO_NEW +
                      ": 6 files and 2 directories, by bytes and by DOS file times.\n"));
}

// A result whose times are not the new version's is told on FreeDOS: the
// new version's copy here has its own dates.
TEST_F(DosTry, OtherTimesAreNamedOnFreedos)
{
    ASSERT_EQ(run_program("/bin/cp", scratch.path(), "", {"-rp", DEMO_NEW, "redated"}).status, 0);
    fs::last_write_time(scratch / "redated" / "CHANGES.TXT",
                        fs::last_write_time(scratch / "redated" / "CHANGES.TXT") -
                            std::chrono::hours(24 * 30));
    RunResult tried = pack({"try", "dos.EXE", DEMO_OLD, "redated", "--dos", "freedos"});
    EXPECT_EQ(tried.status, 1) << tried.err;
    EXPECT_NE(tried.out.find("The result differs from redated in 1 place:\n  CHANGES.TXT: "),
              std::string::npos)
        << tried.out;
}

// On FreeDOS, which sets the times the installer asks for, the round trip
// brings back the old version by bytes and by DOS file times.
TEST_F(DosTry, RollbackOnFreedosBringsBackTheOldVersionsTimes)
{
    ASSERT_EQ(pack({"build", DEMO_OLD, DEMO_NEW, "-o", "SETUP.EXE", "--rollback", "BACK.EXE",
                    "--stub", "dos", "--no-progress"})
                  .status,
              0);
    RunResult tried = pack(
        {"try", "SETUP.EXE", DEMO_OLD, DEMO_NEW, "--rollback", "BACK.EXE", "--dos", "freedos"});
    EXPECT_EQ(tried.status, 0) << tried.err << tried.out;
    EXPECT_NE(tried.out.find("The result equals " + DEMO_NEW +
                             ": 6 files and 2 directories, by bytes and by DOS file times.\n"),
              std::string::npos)
        << tried.out;
    EXPECT_NE(tried.out.find("The result equals " + DEMO_OLD +
                             ": 6 files and 2 directories, by bytes and by DOS file times.\n"),
              std::string::npos)
        << tried.out;
}

// The MS-DOS rollback carries on where the update left its copy and brings
// back the old version byte for byte, with the console the host's rollback
// of the same package shows.
TEST_F(DosTry, RollbackUnderDosBoxBringsBackTheOldVersion)
{
    for (const char* stub : {"dos", "host"}) {
        fs::create_directories(scratch / stub);
        RunResult built = pack({"build", DEMO_OLD, DEMO_NEW, "-o", std::string(stub) + "/SETUP.EXE",
                                "--rollback", std::string(stub) + "/BACK.EXE", "--stub", stub,
                                "--no-progress"});
        ASSERT_EQ(built.status, 0) << built.err;
    }
    fs::copy(DEMO_OLD, scratch / "direct", fs::copy_options::recursive);
    std::string host_console[2];
    for (int k = 0; k < 2; k++) {
        RunResult host = run_program(
            "/bin/sh", scratch / "direct", "",
            {"-c", "exec \"$0\" 2>&1",
             (scratch / "host" / (k ? "BACK.EXE" : "SETUP.EXE")).string()});
        ASSERT_EQ(host.status, 0);
        host_console[k] = with_msdos_title(host.out);
    }

    RunResult tried = pack({"try", "dos/SETUP.EXE", DEMO_OLD, DEMO_NEW, "--rollback",
                            "dos/BACK.EXE", "--dos", "dosbox"});
    EXPECT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(visible(tried.out),
              visible("Running dos/SETUP.EXE under DOSBox in a copy of " + DEMO_OLD + ":\n\n" +
                      host_console[0] + "\nExit status 0: the update ran and no entry failed.\n" +
                      TIMES_NOT_COMPARED + "The result equals " + DEMO_NEW +
                      ": 6 files and 2 directories, by bytes.\n\n" +
                      "Running dos/BACK.EXE under DOSBox in a copy of the updated tree:\n\n" +
                      host_console[1] + "\nExit status 0: the update ran and no entry failed.\n" +
                      TIMES_NOT_COMPARED + "The result equals " + DEMO_OLD +
                      ": 6 files and 2 directories, by bytes.\n"));
}

// A file changed after the update: the MS-DOS rollback refuses it with
// status 4 and leaves the tree as it found it.
TEST_F(DosTry, RollbackUnderDosBoxRefusesAFileChangedSinceTheUpdate)
{
    RunResult built = pack({"build", DEMO_OLD, DEMO_NEW, "-o", "SETUP.EXE", "--rollback",
                            "BACK.EXE", "--stub", "dos", "--no-progress"});
    ASSERT_EQ(built.status, 0) << built.err;
    fs::copy(DEMO_NEW, scratch / "changed", fs::copy_options::recursive);
    write_tree(scratch / "changed", {{"README.TXT", "the user's own notes\r\n"}});
    RunResult tried = pack({"try", "BACK.EXE", "changed", "changed", "--dos", "dosbox"});
    EXPECT_EQ(tried.status, 1) << tried.err;
    EXPECT_NE(tried.out.find("Verifying README.TXT \xF0\xF0\xF0>> Invalid File!"),
              std::string::npos)
        << visible(tried.out);
    EXPECT_NE(tried.out.find("\nExit status 4: verification found missing or wrong files; nothing "
                             "was changed.\n"),
              std::string::npos)
        << visible(tried.out);
    EXPECT_NE(tried.out.find("The result equals changed: 6 files and 2 directories, by bytes.\n"),
              std::string::npos)
        << visible(tried.out);
}

TEST_F(DosTry, TreeThatIsNotTheOldVersionIsNamedUnderDosBox)
{
    fs::copy(DEMO_OLD, scratch / "custom", fs::copy_options::recursive);
    write_tree(scratch / "custom", {{"HELLO.BIN", "my own build\r\n"}, {"MINE.TXT", "mine\r\n"}});
    RunResult tried = pack({"try", "dos.EXE", "custom", DEMO_NEW, "--dos", "dosbox"});
    EXPECT_EQ(tried.status, 1) << tried.err;
    // The installer verifies first, so a customised file leaves the whole
    // copy as it was.
    EXPECT_NE(
        tried.out.find("\nExit status 4: verification found missing or wrong files; nothing was "
                       "changed.\n"),
        std::string::npos)
        << tried.out;
    std::string end = std::string(TIMES_NOT_COMPARED) + "The result differs from " + DEMO_NEW +
                      " in 10 places:\n"
                      "  CHANGES.TXT: missing (a file of the new version)\n"
                      "  DATA/WORDS.DAT: contents differ: 55 bytes, the new version's 87\n"
                      "  DOCS: missing (a directory of the new version)\n"
                      "  DOCS/GUIDE.TXT: missing (a file of the new version)\n"
                      "  HELLO.BIN: contents differ: 14 bytes, the new version's 6472\n"
                      "  README.TXT: contents differ: 219 bytes, the new version's 262\n"
                      "  LEGACY: not in the new version (a directory)\n"
                      "  LEGACY/OLDHELP.TXT: not in the new version (a file)\n"
                      "  MINE.TXT: not in the new version (a file)\n"
                      "  NOTES.TXT: not in the new version (a file)\n";
    ASSERT_GE(tried.out.size(), end.size());
    EXPECT_EQ(tried.out.substr(tried.out.size() - end.size()), end) << tried.out;
}

// The copy under DOSBox is made as cp -a makes it, a symbolic link kept as
// a link; a file of the user's under a backup name is named before the run.
TEST_F(DosTry, TheCopyKeepsItsLinksAndAFileUnderABackupNameIsNamed)
{
    RunResult built = pack({"build", DEMO_OLD, DEMO_NEW, "-o", "BACKUP.EXE", "--stub", "dos",
                            "--backup", ".BAK", "--no-progress"});
    ASSERT_EQ(built.status, 0) << built.err;
    fs::copy(DEMO_OLD, scratch / "custom", fs::copy_options::recursive);
    write_tree(scratch / "custom", {{"README.BAK", "my notes\r\n"}});
    fs::create_symlink("README.TXT", scratch / "custom" / "LINK.TXT");
    RunResult tried = pack({"try", "BACKUP.EXE", "custom", "--keep", "kept", "--dos", "dosbox"});
    EXPECT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(tried.out.substr(0, 50), "README.BAK will be replaced by the backup.\nRunning")
        << tried.out;
    EXPECT_TRUE(fs::is_symlink(scratch / "kept" / "LINK.TXT"));
    EXPECT_EQ(read_tree(scratch / "kept").at("README.BAK"), read_tree(DEMO_OLD).at("README.TXT"));
}

TEST_F(DosTry, WithoutDosBoxTheRehearsalSaysWhatToInstall)
{
    RunResult tried = run_program("/usr/bin/env", scratch.path(), "",
                                  {"PATH=" + (scratch / "empty").string(), PACK.string(), "try",
                                   "dos.EXE", DEMO_OLD, DEMO_NEW});
    EXPECT_EQ(tried.status, 2);
    EXPECT_EQ(tried.err,
              "veyrand-pack: error: dosbox is not installed: install the Debian package dosbox\n");
    EXPECT_EQ(tried.out, "");
}

TEST_F(DosTry, WithoutQemuTheRehearsalOnFreedosSaysWhatToInstall)
{
    RunResult tried = run_program("/usr/bin/env", scratch.path(), "",
                                  {"PATH=" + (scratch / "empty").string(), PACK.string(), "try",
                                   "dos.EXE", DEMO_OLD, DEMO_NEW, "--dos", "freedos"});
    EXPECT_EQ(tried.status, 2);
    EXPECT_EQ(tried.err,
              "veyrand-pack: error: qemu-system-i386 is not installed: install the Debian "
              "package qemu-system-x86\n");
    EXPECT_EQ(tried.out, "");
}

}  // namespace
}  // namespace veyrand::test
