// Runs every shared scenario with the host installer stub: with both blocks
// stored, with both packed by lh5, and with the content packed by zstd, since
// a package must read the same every way. Built a second time for the arm64 stub, which runs under
// an emulator of the arm64 processor on a machine of another.
#include <gtest/gtest.h>

#include <optional>

#include "e2e/stub_under_test.h"
#include "support/scenario.h"

namespace veyrand::test {
namespace {

using Variant = std::tuple<size_t, Framing>;

class HostScenario : public testing::TestWithParam<Variant> {};

TEST_P(HostScenario, ConsoleStatusAndTree)
{
    const auto& [index, framing] = GetParam();
    Scenario s = framed(shared_scenarios()[index], framing);
    if (*EMULATOR_MISSING != 0)
        GTEST_SKIP() << EMULATOR_MISSING;
    // The layout that lets a cut stub refuse itself is the x86-64 stub's.
    if (s.stub_cut_at >= 0 && !EMULATOR.empty())
        GTEST_SKIP() << "the arm64 stub is not laid out to refuse a cut download";
    Scratch scratch;
    fs::path installer = make_scenario_installer(s, STUB_UNDER_TEST, scratch / "INSTALL");
    fs::path app = scratch / "app";
    write_tree(app, s.before);
    for (const std::string& name : s.read_only)
        set_read_only(app / name, true);
    std::optional<DirectoryHeld> held;
    if (s.held_elsewhere)
        held.emplace(app);
    RunResult run = run_installer(installer, app, s.typed);
    EXPECT_EQ(visible(run.err), visible(s.expected_err));
    EXPECT_EQ(visible(run.out), visible(s.expected_out));
    EXPECT_EQ(run.status, s.expected_status);
    EXPECT_EQ(read_tree(app), s.after);
}

std::string variant_name(const testing::TestParamInfo<Variant>& info)
{
    const auto& [index, framing] = info.param;
    return scenario_test_name(index) + "_" + framing_name(framing);
}

INSTANTIATE_TEST_SUITE_P(Shared, HostScenario,
                         testing::Combine(testing::Range<size_t>(0, shared_scenarios().size()),
                                          testing::Values(Framing::stored, Framing::lh5,
                                                          Framing::zstd)),
                         variant_name);

}  // namespace
}  // namespace veyrand::test
