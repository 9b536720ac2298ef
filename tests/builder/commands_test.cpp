// The conventions every command of the repository keeps on its command
// line: --help and --version end with status 0, and bad arguments are
// refused with status 2 and a message naming the help to read, before any
// work (a benchmark given a bad size must not start writing files).
#include <gtest/gtest.h>

#include "support/e2e.h"

namespace veyrand::test {
namespace {

struct Invocation {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string out;                // a piece of standard output
    std::string err;                // a piece of standard error
};

TEST(Commands, HelpVersionAndBadArgumentsAlikeEverywhere)
{
    std::vector<Invocation> cases = {
        {VEYRAND_PACK, {"--version"}, 0, "veyrand-pack " VEYRAND_VERSION "\n", ""},
        {VEYRAND_PACK, {"build", "--version"}, 0, "veyrand-pack " VEYRAND_VERSION "\n", ""},
        {VEYRAND_PACK, {"list", "--help"}, 0, "usage: veyrand-pack list INSTALLER", ""},
        {VEYRAND_PACK, {"list"}, 2, "", "veyrand-pack list: INSTALLER is required; see veyrand-pack list --help"},
        {VEYRAND_PACK, {"check", "A", "B", "C"}, 2, "", "unexpected argument C; see veyrand-pack check --help"},
        {VEYRAND_PACK, {"build", "--notice"}, 2, "", "see veyrand-pack build --help"},
        {VEYRAND_MEMORY_BOUND, {"--help"}, 0, "usage: veyrand-memory-bound [MEGABYTES]", ""},
        {VEYRAND_MEMORY_BOUND, {"--version"}, 0, "veyrand-memory-bound " VEYRAND_VERSION "\n", ""},
        {VEYRAND_MEMORY_BOUND, {"-5"}, 2, "", "not in range 1 to 4095; see veyrand-memory-bound --help"},
        {VEYRAND_MEMORY_BOUND, {"abc"}, 2, "", "see veyrand-memory-bound --help"},
        {VEYRAND_MEMORY_BOUND, {"0"}, 2, "", "not in range 1 to 4095"},
        {VEYRAND_MEMORY_BOUND, {"64", "--frob"}, 2, "", "unknown option --frob"},
        {VEYRAND_CHECK_COST, {"--help"}, 0, "usage: veyrand-check-cost [INPUT [MEGABYTES]]", ""},
        {VEYRAND_CHECK_COST, {"--version"}, 0, "veyrand-check-cost " VEYRAND_VERSION "\n", ""},
        {VEYRAND_CHECK_COST, {"/nonexistent"}, 2, "", "/nonexistent; see veyrand-check-cost --help"},
        {VEYRAND_CHECK_COST, {"/dev/null", "-1"}, 2, "", "see veyrand-check-cost --help"},
    };
    Scratch scratch;
    for (const Invocation& c : cases) {
        std::string shown = c.program;
        for (const std::string& a : c.args)
            shown += " " + a;
        SCOPED_TRACE(shown);
        RunResult r = run_program(c.program, scratch.path(), "", c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

}  // namespace
}  // namespace veyrand::test
