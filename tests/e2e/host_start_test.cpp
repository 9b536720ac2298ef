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

// Arguments are not options: the run is the same with or without them.
TEST(HostStart, ArgumentsIgnored)
{
    Scratch scratch;
    fs::path installer = make_installer(PackageDefinition{}, scratch / "INSTALL");
    RunResult plain = run_program(installer, scratch.path());
    RunResult with_args = run_program(installer, scratch.path(), "", {"/?", "--help", "x"});
    EXPECT_EQ(plain.err, with_args.err);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(with_args.status, 0);
}

}  // namespace
}  // namespace veyrand::test
