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

// Each scenario runs twice: with the stub as built, which MS-DOS gives all
// the memory there is, and with the stub given no more than its data
// segment needs (static data and the 4 KiB stack).
enum Memory { ALL_MEMORY, DATA_SEGMENT_ONLY, MEMORY_KINDS };
const char* const MEMORY_NAMES[MEMORY_KINDS] = {"with all memory", "with the data segment only"};

struct Placement {
    size_t batch;
    size_t run[MEMORY_KINDS];
};

struct ScenarioRuns {
    Scratch stubs;
    std::vector<DosBatch> batches;
    std::map<size_t, Placement> placement;  // scenario index -> its runs
};

// Lays out every scenario's runs, spread over a few batches, and runs the
// batches in parallel, one DOSBox start each.
void run_scenarios(ScenarioRuns& r)
{
    fs::path stubs[MEMORY_KINDS] = {
        dos_stub(),
        dos_stub_with_data_paragraphs(dos_stub_needed_paragraphs(), r.stubs / "TIGHT.EXE")};
    const std::vector<Scenario>& all = shared_scenarios();
    size_t count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    r.batches.resize(count);
    size_t next = 0;
    for (size_t i = 0; i < all.size(); i++) {
        const Scenario& s = all[i];
        if (!s.on_dos)
            continue;
        Placement& at = r.placement[i];
        at.batch = next++ % count;
        DosBatch& batch = r.batches[at.batch];
        for (int m = 0; m < MEMORY_KINDS; m++) {
            at.run[m] = batch.add(DosRun{s.before, s.read_only, s.typed, {}, {}});
            make_scenario_installer(s, stubs[m], batch.installer_path(at.run[m]));
        }
    }
    run_batches(r.batches);
}

// All scenarios run once, the first time a test asks for them.
const ScenarioRuns& scenario_runs()
{
    static ScenarioRuns runs;
    static const bool ran = (run_scenarios(runs), true);
    (void)ran;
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
    for (int m = 0; m < MEMORY_KINDS; m++) {
        SCOPED_TRACE(MEMORY_NAMES[m]);
        const DosResult& result = batch.result(at.run[m]);
        ASSERT_NE(result.run.status, -1) << "did not start under DOSBox:\n"
                                         << batch.dosbox_output();
        EXPECT_EQ(visible(result.run.err), visible(s.expected_err));
        EXPECT_EQ(visible(result.run.out), visible(s.expected_out));
        EXPECT_EQ(result.run.status, s.expected_status);
        EXPECT_EQ(result.after, s.after);
    }
}

std::string scenario_name(const testing::TestParamInfo<size_t>& info)
{
    return scenario_test_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Shared, DosScenario, testing::Range<size_t>(0, shared_scenarios().size()),
                         scenario_name);

}  // namespace
}  // namespace veyrand::test
