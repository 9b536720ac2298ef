// The run's stack on MS-DOS: the start-up reserves 4 KiB for it at the top
// of the data segment, and a deeper stack would overwrite static data.
// A test build of the installer measures the deepest point of every shared
// scenario; with room kept for interrupt handlers and for what MS-DOS puts
// on the caller's stack, it must fit.
#include <gtest/gtest.h>

#include <fstream>

#include "dosbox_harness.h"
#include "support/scenario.h"

namespace veyrand::test {
namespace {

const size_t STACK_SIZE = 4096;
const size_t ROOM_FOR_INTERRUPTS = 512;

TEST(DosStack, EveryScenarioStaysInsideTheStack)
{
    std::vector<DosBatch> batches(1);
    DosBatch& batch = batches[0];
    size_t runs = 0;
    for (const Scenario& s : shared_scenarios()) {
        // A damaged stub is refused by the start-up before the run's stack
        // is in use.
        if (!s.on_dos || s.stub_flip_at >= 0 || s.stub_cut_at >= 0)
            continue;
        size_t run = batch.add(DosRun{s.before, s.read_only, s.typed, {}, {}});
        make_scenario_installer(s, VEYRAND_DOS_STACK_STUB, batch.installer_path(run));
        runs++;
    }
    run_batches(batches);
    std::ifstream log(batch.drive() / "STACK.LOG");
    size_t deepest = 0, measured = 0;
    for (size_t depth; log >> depth; measured++)
        deepest = std::max(deepest, depth);
    RecordProperty("deepest_stack_bytes", static_cast<int>(deepest));
    EXPECT_EQ(measured, runs) << batch.dosbox_output();
    EXPECT_GT(deepest, 0u);
    EXPECT_LE(deepest + ROOM_FOR_INTERRUPTS, STACK_SIZE) << "deepest stack use " << deepest;
}

}  // namespace
}  // namespace veyrand::test
