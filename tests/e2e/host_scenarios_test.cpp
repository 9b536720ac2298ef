// Runs every shared scenario with the host installer stub.
#include <gtest/gtest.h>

#include "support/scenario.h"

namespace veyrand::test {
namespace {

class HostScenario : public testing::TestWithParam<size_t> {};

TEST_P(HostScenario, ConsoleStatusAndTree)
{
    const Scenario& s = shared_scenarios()[GetParam()];
    Scratch scratch;
    fs::path installer = make_scenario_installer(s, host_stub(), scratch / "INSTALL");
    fs::path app = scratch / "app";
    write_tree(app, s.before);
    for (const std::string& name : s.read_only)
        set_read_only(app / name, true);
    RunResult run = run_program(installer, app, s.typed);
    EXPECT_EQ(visible(run.err), visible(s.expected_err));
    EXPECT_EQ(visible(run.out), visible(s.expected_out));
    EXPECT_EQ(run.status, s.expected_status);
    EXPECT_EQ(read_tree(app), s.after);
}

std::string scenario_name(const testing::TestParamInfo<size_t>& info)
{
    std::string name = shared_scenarios()[info.param].name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shared, HostScenario,
                         testing::Range<size_t>(0, shared_scenarios().size()), scenario_name);

}  // namespace
}  // namespace veyrand::test
