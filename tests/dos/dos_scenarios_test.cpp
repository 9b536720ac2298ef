// Runs every shared scenario that MS-DOS can take under DOSBox, with the
// MS-DOS stub, and demands the host's console bytes, status and tree. The
// trees compared hold names and contents only: DOSBox fakes the setting of
// file times (5701h) and ignores attribute changes (4301h), so the checks of
// times and of read-only files stay with the host suite, and the scenarios
// that need them are marked as not for MS-DOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "dosbox_harness.h"
#include "support/scenario.h"

namespace veyrand::test {
namespace {

struct Placement {
    size_t batch;
    size_t run;
};

struct ScenarioRuns {
    std::vector<DosBatch> batches;
    std::map<size_t, Placement> placement;  // scenario index -> its run
};

// All scenarios run once, spread over a few DOSBox starts in parallel.
const ScenarioRuns& scenario_runs()
{
    static const ScenarioRuns runs = [] {
        ScenarioRuns r;
        const std::vector<Scenario>& all = shared_scenarios();
        size_t count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
        r.batches.resize(count);
        size_t next = 0;
        for (size_t i = 0; i < all.size(); i++) {
            const Scenario& s = all[i];
            if (!s.on_dos)
                continue;
            size_t b = next++ % count;
            size_t run = r.batches[b].add(DosRun{s.before, s.read_only, s.typed, {}, {}});
            make_scenario_installer(s, dos_stub(), r.batches[b].installer_path(run));
            r.placement[i] = Placement{b, run};
        }
        run_batches(r.batches);
        return r;
    }();
    return runs;
}

class DosScenario : public testing::TestWithParam<size_t> {};

TEST_P(DosScenario, ConsoleStatusAndTreeAsOnTheHost)
{
    const Scenario& s = shared_scenarios()[GetParam()];
    if (!s.on_dos)
        GTEST_SKIP() << "needs what only the host gives";
    const ScenarioRuns& runs = scenario_runs();
    Placement at = runs.placement.at(GetParam());
    const DosBatch& batch = runs.batches[at.batch];
    const DosResult& result = batch.result(at.run);
    ASSERT_NE(result.run.status, -1) << "did not start under DOSBox:\n" << batch.dosbox_output();
    EXPECT_EQ(visible(result.run.err), visible(s.expected_err));
    EXPECT_EQ(visible(result.run.out), visible(s.expected_out));
    EXPECT_EQ(result.run.status, s.expected_status);
    EXPECT_EQ(result.after, s.after);
}

std::string scenario_name(const testing::TestParamInfo<size_t>& info)
{
    std::string name = shared_scenarios()[info.param].name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shared, DosScenario,
                         testing::Range<size_t>(0, shared_scenarios().size()), scenario_name);

}  // namespace
}  // namespace veyrand::test
