// The MS-DOS installer under DOSBox, stopped at every DOS call of the
// sample updates as a power cut would stop it, then run again: the rerun
// takes up whatever the stopped run left, ends with status 0 and leaves
// exactly the new version, with no temporary file anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "dosbox_harness.h"
#include "support/sample_update.h"

namespace veyrand::test {
namespace {

const int STOPPED = 99;
// DOSRUN.EXE reads a batch file of at most 16 KiB: about 200 runs.
const size_t RUNS_PER_BATCH = 150;

fs::path stop_stub() { return VEYRAND_DOS_STOP_STUB; }

Tree without(Tree tree, const std::string& name)
{
    tree.erase(name);
    return tree;
}

// Runs each tree with the stub and the package, spread over batches that
// run in parallel, one DOSBox each.
std::vector<DosResult> run_all(const std::vector<Tree>& trees, const fs::path& stub,
                               const writer::Bytes& package, std::string* dosbox_output)
{
    size_t parallel = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    size_t batch_count = std::max((trees.size() + RUNS_PER_BATCH - 1) / RUNS_PER_BATCH,
                                  std::min(parallel, trees.size()));
    std::vector<DosBatch> batches(batch_count);
    std::vector<std::pair<size_t, size_t>> placed;  // batch and run of each tree
    for (size_t i = 0; i < trees.size(); i++) {
        DosBatch& batch = batches[i % batch_count];
        size_t run = batch.add(DosRun{trees[i], {}, "", {}, {}});
        writer::write_installer(stub, package, batch.installer_path(run));
        placed.emplace_back(i % batch_count, run);
    }
    run_batches(batches);
    std::vector<DosResult> results;
    for (const auto& [batch, run] : placed)
        results.push_back(batches[batch].result(run));
    *dosbox_output = batches.empty() ? "" : batches[0].dosbox_output();
    return results;
}

class DosResume : public testing::TestWithParam<SampleKind> {};

TEST_P(DosResume, StoppedAtEveryCallARerunCompletes)
{
    SampleUpdate sample = sample_update(GetParam());
    writer::Bytes package = build_package(sample.package);
    std::string dosbox;

    // A run to its end tells how many calls there are to stop at.
    std::vector<DosResult> whole = run_all({sample.before}, stop_stub(), package, &dosbox);
    ASSERT_EQ(whole[0].run.status, 0) << visible(whole[0].run.err) << dosbox;
    ASSERT_EQ(without(whole[0].after, "CALLS.TXT"), sample.after);
    const unsigned long calls = std::stoul(whole[0].after.at("CALLS.TXT"));

    std::vector<Tree> stopping;
    for (unsigned long n = 1; n <= calls; n++) {
        Tree tree = sample.before;
        tree["STOPAT.TXT"] = std::to_string(n);
        stopping.push_back(tree);
    }
    std::vector<DosResult> stopped = run_all(stopping, stop_stub(), package, &dosbox);
    std::vector<Tree> left;
    for (const DosResult& r : stopped)
        left.push_back(r.after);
    size_t with_temporaries = std::count_if(left.begin(), left.end(), [](const Tree& t) {
        return std::any_of(t.begin(), t.end(),
                           [](const auto& file) { return is_temporary_name(file.first); });
    });

    std::vector<DosResult> reruns = run_all(left, dos_stub(), package, &dosbox);
    size_t faults = 0;
    for (unsigned long n = 1; n <= calls && faults < 20; n++) {
        SCOPED_TRACE("stopped at call " + std::to_string(n));
        const DosResult& stop = stopped[n - 1];
        const DosResult& rerun = reruns[n - 1];
        bool sound = stop.run.status == STOPPED && rerun.run.status == RESULT_COMPLETE &&
                     rerun.after == sample.after;
        EXPECT_EQ(stop.run.status, STOPPED) << dosbox;
        EXPECT_EQ(rerun.run.status, RESULT_COMPLETE) << visible(rerun.run.err);
        EXPECT_EQ(rerun.after, sample.after);
        faults += !sound;
    }
    printf("%lu DOS calls to stop at, %zu of them leaving a temporary file\n", calls,
           with_temporaries);
    RecordProperty("stop_points", static_cast<int>(calls));
}

INSTANTIATE_TEST_SUITE_P(Updates, DosResume,
                         testing::Values(SampleKind::plain, SampleKind::searched),
                         [](const testing::TestParamInfo<SampleKind>& info) {
                             return sample_kind_name(info.param);
                         });

}  // namespace
}  // namespace veyrand::test
