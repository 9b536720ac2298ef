// What only the host's process start and console do.
#include <gtest/gtest.h>

#include "support/e2e.h"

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
    fs::path installer = make_installer(PackageDefinition{}, dir / "INSTALL");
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
    PackageDefinition definition;
    PackageEntry gone;
    gone.record = make_record(ENTRY_DELETE, "GONE.DAT", "", "");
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

}  // namespace
}  // namespace veyrand::test
