// What only the host's process start and console do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/e2e.h"
#include "support/sample_update.h"

namespace veyrand::test {
namespace {

// A program path longer than the host's buffer for it ends the start as a
// lack of memory does.
TEST(HostStart, ProgramPathTooLong)
{
    Scratch scratch;
    fs::path dir = scratch.path();
    while (dir.string().size() < 1100)
        dir /= std::string(200, 'd');
    fs::create_directories(dir);
    fs::path installer = make_installer(writer::PackageDefinition{}, dir / "INSTALL");
    RunResult run = run_program(installer, scratch.path());
    EXPECT_EQ(run.err, "Not enough memory to install!\r\n");
    EXPECT_EQ(run.status, 3);
}

// Any argument ends the start with one line on standard error and status 2:
// no title, no password, and the tree that the package would change stays
// as it was.
TEST(HostStart, ArgumentsRefused)
{
    Scratch scratch;
    writer::PackageDefinition definition;
    writer::PackageEntry gone;
    gone.record = writer::make_record(ENTRY_DELETE, "GONE.DAT", "", "");
    definition.entries = {gone};
    fs::path installer = make_installer(definition, scratch / "INSTALL");
    const Tree before = {{"GONE.DAT", "to be deleted"}};
    const std::vector<std::vector<std::string>> argument_lists = {
        {"--help"}, {"-h"}, {"/?"}, {"x", "y"}, {""}};
    for (const std::vector<std::string>& args : argument_lists) {
        SCOPED_TRACE(testing::PrintToString(args));
        fs::path app = scratch / "app";
        fs::remove_all(app);
        write_tree(app, before);
        RunResult run = run_program(installer, app, "", args);
        EXPECT_EQ(visible(run.err), visible(NO_OPTIONS));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(read_tree(app), before);
    }
    // Without one the same installer carries the package out.
    RunResult plain = run_program(installer, scratch / "app");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(read_tree(scratch / "app"), Tree{});
}

// The console in a log: both streams into one file read as text in the
// locale's character set, with Unix line ends and none of the spinner's
// frames; VEYRAND_CONSOLE=dos asks for the bytes MS-DOS prints, which a
// log then holds exactly, spinner and all.
TEST(HostStart, AConsoleLogReadsAsTextUnlessTheExactBytesAreAsked)
{
    Scratch scratch;
    SampleUpdate sample = sample_update();
    // A new file long enough for the spinner to turn.
    std::string big(5 * 4096, 'b');
    writer::PackageEntry add;
    add.record = writer::make_record(ENTRY_ADD, "", "", "BIG.DAT");
    add.record.new_size = uint32_t(big.size());
    add.record.new_checksum = file_checksum(big);
    add.data = bytes_of(big);
    sample.package.entries.push_back(add);
    sample.after["BIG.DAT"] = big;
    fs::path installer = make_installer(sample.package, scratch / "INSTALL");
    RunResult exact = run_program(installer, [&] {
        write_tree(scratch / "exact", sample.before);
        return scratch / "exact";
    }());
    ASSERT_NE(exact.err.find("\xF0\xF0\xF0>> Successful!\r\n"), std::string::npos);
    struct Case {
        const char* name;
        const char* environment;  // before the installer, in a shell
        std::string log;          // what the one log of both streams holds
    };
    auto as_text = [&](bool utf8) {
        std::string text;
        for (size_t i = 0; i < exact.err.size(); i++) {
            unsigned char c = (unsigned char)exact.err[i];
            if (c == '\r' && i + 1 < exact.err.size() && exact.err[i + 1] == '\n')
                continue;
            text += utf8 && c == 0xF0 ? std::string("\u2261") : std::string(1, char(c));
        }
        return text;
    };
    const Case cases[] = {
        {"UTF-8 locale", "unset VEYRAND_CONSOLE; LC_ALL=C.UTF-8", as_text(true)},
        {"C locale", "unset VEYRAND_CONSOLE; LC_ALL=C", as_text(false)},
        {"exact bytes asked", "VEYRAND_CONSOLE=dos LC_ALL=C.UTF-8", exact.out + exact.err},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path app = scratch / "app";
        fs::remove_all(app);
        write_tree(app, sample.before);
        std::string command = std::string(c.environment) + " exec \"$0\" >../log 2>&1";
        RunResult run = run_program("/bin/sh", app, "", {"-c", command, installer.string()});
        EXPECT_EQ(run.status, 0);
        std::string log = read_tree(scratch.path()).at("log");
        if (std::string(c.name) == "exact bytes asked") {
            EXPECT_NE(log.find("|\b/\b-\b"), std::string::npos) << visible(log);
            EXPECT_EQ(log.size(), c.log.size());
        } else {
            EXPECT_EQ(visible(log), visible(c.log));
        }
        EXPECT_EQ(read_tree(app), sample.after);
    }
}

// A run waiting at its password prompt holds its directory: a second run
// started there meanwhile refuses with one line and status 6 and changes
// nothing. Killed, the first holds nothing, and the next run goes ahead.
TEST(HostStart, SecondRunRefusedWhileTheFirstHoldsTheDirectory)
{
    Scratch scratch;
    writer::PackageDefinition definition;
    definition.flags = PKG_ASK_PASSWORD;
    definition.password = "x";
    writer::PackageEntry gone;
    gone.record = writer::make_record(ENTRY_DELETE, "GONE.DAT", "", "");
    definition.entries = {gone};
    fs::path installer = make_installer(definition, scratch / "INSTALL");
    fs::path app = scratch / "app";
    const Tree before = {{"GONE.DAT", "to be deleted"}};
    write_tree(app, before);

    int in_pipe[2], err_pipe[2];
    ASSERT_EQ(pipe(in_pipe), 0);
    ASSERT_EQ(pipe(err_pipe), 0);
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        dup2(in_pipe[0], 0);
        dup2(err_pipe[1], 2);
        if (chdir(app.c_str()) != 0)
            _exit(126);
        execl(installer.c_str(), installer.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(in_pipe[0]);
    close(err_pipe[1]);
    // Its title lines are out once it holds the directory.
    std::string shown;
    char buffer[256];
    while (shown.find("Software Maintenance System") == std::string::npos) {
        ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "the first run ended: " << visible(shown);
        shown.append(buffer, size_t(n));
    }

    RunResult second = run_program(installer, app, "x\n");
    EXPECT_EQ(visible(second.err), visible(DIRECTORY_BUSY));
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.status, RESULT_DIRECTORY_BUSY);
    EXPECT_EQ(read_tree(app), before);

    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    close(in_pipe[1]);
    close(err_pipe[0]);
    EXPECT_EQ(read_tree(app), before);
    RunResult third = run_program(installer, app, "x\n");
    EXPECT_EQ(third.status, 0) << visible(third.err);
    EXPECT_EQ(read_tree(app), Tree{});
}

}  // namespace
}  // namespace veyrand::test
