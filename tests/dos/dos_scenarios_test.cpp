// Runs every shared scenario that MS-DOS can take with the MS-DOS stub,
// under DOSBox and on FreeDOS, and demands the host's console bytes, status
// and tree.
//
// DOSBox fakes the setting of file times (5701h) and ignores attribute
// changes (4301h), so there the trees compared hold names and contents
// only, and the scenarios that need times or read-only files are left out.
// FreeDOS is a DOS kernel, which keeps both: there each scenario's package also asks
// for the entries' dates and times to be set (where the scenario does not
// damage the package), the tree is laid out with a known date and time,
// and every file's date and time afterwards must be the host stub's for the
// same package: the tree's own, an entry's, or, for a file the installer
// wrote without a time of the package's, a time of the run.
//
// Each test is a scenario on one machine. The tests that a run of this
// program selects share batches of runs, a start of the machine each, run
// in parallel; the test command runs each test as a test of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "dosbox_harness.h"
#include "stamped_scenarios.h"
#include "support/scenario.h"

namespace veyrand::test {
namespace {

using rehearse::Machine;
using Param = std::tuple<size_t, Machine>;

// Under DOSBox each scenario runs twice: with the stub as built, which
// MS-DOS gives all the memory there is, and with the stub given no more
// than its data segment needs (static data and the 4 KiB stack).
enum Memory { ALL_MEMORY, DATA_SEGMENT_ONLY, MEMORY_KINDS };
const char* const MEMORY_NAMES[MEMORY_KINDS] = {"with all memory", "with the data segment only"};

// The clock at FreeDOS's boot, which every time of a run comes after.
const char* const FREEDOS_CLOCK = "2026-01-02T03:04:05";
const DosStamp CLOCK_STAMP = dos_stamp((46 << 9) | (1 << 5) | 2, (3 << 11) | (4 << 5) | 2);

struct Placement {
    size_t batch;
    size_t run[MEMORY_KINDS];
};

struct ScenarioRuns {
    Scratch stubs;
    std::vector<DosBatch> batches;
    std::map<Param, Placement> placement;
    // On FreeDOS: the scenario as run there, and the host stub's stamps.
    std::map<size_t, Scenario> stamped;
    std::map<size_t, std::map<std::string, DosStamp>> host_stamps;
};

std::string param_name(size_t index, Machine machine)
{
    return scenario_test_name(index) + "_" + rehearse::machine_name(machine);
}

std::map<std::string, DosStamp> stamps_of(const Tree& tree, DosStamp stamp)
{
    std::map<std::string, DosStamp> stamps;
    for (const auto& [name, contents] : tree)
        if (name.back() != '/')
            stamps[name] = stamp;
    return stamps;
}

bool runs_on(size_t index, Machine machine)
{
    const Scenario& s = shared_scenarios()[index];
    return machine == Machine::dosbox ? s.on_dos : s.on_dos_kernel;
}

// The tests this run of the program will run, as (scenario, machine).
std::vector<Param> selected_params()
{
    std::map<std::string, Param> by_name;
    for (size_t i = 0; i < shared_scenarios().size(); i++)
        for (Machine m : {Machine::dosbox, Machine::freedos})
            by_name[param_name(i, m)] = Param{i, m};
    std::vector<Param> selected;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); s++) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); t++) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            std::string name = info.name();
            size_t slash = name.find('/');
            if (!info.should_run() || slash == std::string::npos)
                continue;
            auto found = by_name.find(name.substr(slash + 1));
            if (found != by_name.end() &&
                runs_on(std::get<0>(found->second), std::get<1>(found->second)))
                selected.push_back(found->second);
        }
    }
    return selected;
}

// Lays out the selected scenarios' runs, spread over a few batches for
// each machine, and runs the batches in parallel.
void run_scenarios(ScenarioRuns& r)
{
    fs::path stubs[MEMORY_KINDS] = {
        dos_stub(),
        dos_stub_with_data_paragraphs(dos_stub_needed_paragraphs(), r.stubs / "TIGHT.EXE")};
    std::vector<Param> selected = selected_params();
    size_t parallel = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::map<Machine, std::vector<size_t>> batches_of;
    for (Machine m : {Machine::dosbox, Machine::freedos}) {
        size_t wanted = std::count_if(selected.begin(), selected.end(),
                                      [m](const Param& p) { return std::get<1>(p) == m; });
        for (size_t b = 0; b < std::min(parallel, wanted); b++) {
            batches_of[m].push_back(r.batches.size());
            r.batches.emplace_back(m);
            if (m == Machine::freedos)
                r.batches.back().freedos().set_clock(FREEDOS_CLOCK);
        }
    }
    std::map<Machine, size_t> next;
    for (const Param& p : selected) {
        const auto& [index, machine] = p;
        const std::vector<size_t>& batches = batches_of[machine];
        Placement& at = r.placement[p];
        at.batch = batches[next[machine]++ % batches.size()];
        DosBatch& batch = r.batches[at.batch];
        if (machine == Machine::dosbox) {
            const Scenario& s = shared_scenarios()[index];
            for (int m = 0; m < MEMORY_KINDS; m++) {
                at.run[m] = batch.add(DosRun{s.before, s.read_only, s.typed, {}, {}});
                make_scenario_installer(s, stubs[m], batch.installer_path(at.run[m]));
            }
            continue;
        }
        const Scenario& s = r.stamped[index] = with_times(shared_scenarios()[index]);
        r.host_stamps[index] = host_stamps(s);
        DosRun run{s.before, s.read_only, s.typed, {}, {}};
        run.stamps = stamps_of(s.before, TREE_STAMP);
        at.run[ALL_MEMORY] = batch.add(run);
        make_scenario_installer(s, dos_stub(), batch.installer_path(at.run[ALL_MEMORY]));
    }
    run_batches(r.batches);
}

// The selected scenarios run once, the first time a test asks for them.
const ScenarioRuns& scenario_runs()
{
    static ScenarioRuns runs;
    static const bool ran = (run_scenarios(runs), true);
    (void)ran;
    return runs;
}

void expect_as_on_the_host(const Scenario& s, const DosResult& result, const DosBatch& batch)
{
    ASSERT_NE(result.run.status, -1) << "did not start:\n" << batch.dosbox_output();
    EXPECT_EQ(visible(result.run.err), visible(s.expected_err));
    EXPECT_EQ(visible(result.run.out), visible(s.expected_out));
    EXPECT_EQ(result.run.status, s.expected_status);
    EXPECT_EQ(result.after, s.after);
}

class DosScenario : public testing::TestWithParam<Param> {};

TEST_P(DosScenario, ConsoleStatusAndTreeAsOnTheHost)
{
    const auto& [index, machine] = GetParam();
    const Scenario& s = shared_scenarios()[index];
    if (!runs_on(index, machine))
        GTEST_SKIP() << "needs what only the host gives";
    const ScenarioRuns& runs = scenario_runs();
    Placement at = runs.placement.at(GetParam());
    const DosBatch& batch = runs.batches[at.batch];
    if (machine == Machine::dosbox) {
        for (int m = 0; m < MEMORY_KINDS; m++) {
            SCOPED_TRACE(MEMORY_NAMES[m]);
            expect_as_on_the_host(s, batch.result(at.run[m]), batch);
        }
        return;
    }
    const DosResult& result = batch.result(at.run[ALL_MEMORY]);
    expect_as_on_the_host(s, result, batch);
    expect_host_stamps(runs.stamped.at(index), runs.host_stamps.at(index), result.stamps,
                       CLOCK_STAMP);
}

std::string test_name(const testing::TestParamInfo<Param>& info)
{
    return param_name(std::get<0>(info.param), std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Shared, DosScenario,
                         testing::Combine(testing::Range<size_t>(0, shared_scenarios().size()),
                                          testing::Values(Machine::dosbox, Machine::freedos)),
                         test_name);

}  // namespace
}  // namespace veyrand::test
