// Runs every shared scenario that Windows can take with the Windows stub
// under wine, and demands the host's console bytes, status and tree, and the
// host stub's file dates and times: each scenario's package asks for the
// entries' dates and times to be set (where it does not damage the
// package), the tree is laid out with a known date and time, and each file's
// date and time afterwards must be the host stub's for the same package.
//
// All the scenarios run in one start of wine, the first time a test asks
// for them; the test command runs the program as one test.
#include <gtest/gtest.h>

#include <chrono>

#include "stamped_scenarios.h"
#include "support/scenario.h"
#include "wine_harness.h"

namespace veyrand::test {
namespace {

struct ScenarioRuns {
    Scratch scratch;
    std::map<size_t, Scenario> stamped;
    std::map<size_t, std::map<std::string, DosStamp>> host_stamps;
    std::map<size_t, RunResult> results;
    std::map<size_t, std::map<std::string, DosStamp>> stamps;
    DosStamp started = 0;
};

DosStamp stamp_now()
{
    time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - 2;
    struct tm t;
    localtime_r(&now, &t);
    return dos_stamp(static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday),
                     static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2));
}

void run_scenarios(ScenarioRuns& r)
{
    std::vector<WineRun> runs;
    std::vector<size_t> order;
    for (size_t i = 0; i < shared_scenarios().size(); i++) {
        if (!shared_scenarios()[i].on_windows)
            continue;
        const Scenario& s = r.stamped[i] = with_times(shared_scenarios()[i]);
        r.host_stamps[i] = host_stamps(s);
        fs::path at = r.scratch / std::to_string(i);
        fs::create_directories(at);
        fs::path installer = make_scenario_installer(s, windows_stub(), at / "INSTALL.EXE");
        write_tree(at / "app", s.before);
        for (const auto& [name, contents] : s.before)
            if (name.back() != '/')
                set_dos_stamp(at / "app" / name, TREE_STAMP);
        for (const std::string& name : s.read_only)
            set_read_only(at / "app" / name, true);
        runs.push_back({installer, at / "app", s.typed, s.held_elsewhere ? HOLD_FILE : ""});
        order.push_back(i);
    }
    setenv("TZ", "UTC", 1);
    r.started = stamp_now();
    std::vector<RunResult> results = run_under_wine(runs);
    for (size_t k = 0; k < order.size(); k++) {
        r.results[order[k]] = results[k];
        r.stamps[order[k]] = tree_stamps(r.scratch / std::to_string(order[k]) / "app");
    }
}

const ScenarioRuns& scenario_runs()
{
    static ScenarioRuns runs;
    static const bool ran = (run_scenarios(runs), true);
    (void)ran;
    return runs;
}

class WindowsScenario : public testing::TestWithParam<size_t> {};

TEST_P(WindowsScenario, ConsoleStatusTreeAndTimesAsOnTheHost)
{
    size_t index = GetParam();
    const Scenario& s = shared_scenarios()[index];
    if (!s.on_windows)
        GTEST_SKIP() << "not for Windows";
    const ScenarioRuns& runs = scenario_runs();
    const RunResult& result = runs.results.at(index);
    ASSERT_NE(result.status, -1) << "did not run";
    EXPECT_EQ(visible(result.err), visible(s.expected_err));
    EXPECT_EQ(visible(result.out), visible(s.expected_out));
    EXPECT_EQ(result.status, s.expected_status);
    EXPECT_EQ(read_tree(runs.scratch / std::to_string(index) / "app"), s.after);
    expect_host_stamps(runs.stamped.at(index), runs.host_stamps.at(index), runs.stamps.at(index),
                       runs.started);
}

std::string test_name(const testing::TestParamInfo<size_t>& info)
{
    return scenario_test_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Shared, WindowsScenario,
                         testing::Range<size_t>(0, shared_scenarios().size()), test_name);

}  // namespace
}  // namespace veyrand::test
