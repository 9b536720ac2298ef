// The DOS services probe on both platforms: the same calls in the same tree
// must print the same results and leave the same tree under DOSBox as on
// the host.
#include <gtest/gtest.h>

#include <algorithm>

#include "dosbox_harness.h"

namespace veyrand::test {
namespace {

const Tree BEFORE = {
    {"A.TXT", "a"}, {"B.TXT", "bb"}, {"SUB/", ""}, {"SUB/C.TXT", "c"}, {"SUB/D.TXT", "d"}};
const char* const TYPED = "abc\r\ndefgh\nlast";

// The probe's output with the directory listing at its start put in a fixed
// order: MS-DOS gives no order of entries, only each directory's inner
// listing right behind it.
std::string in_listing_order(const std::string& out)
{
    size_t end = out.find("find_first B.TXT");
    std::vector<std::string> groups;
    size_t at = 0;
    while (at < end) {
        size_t line_end = out.find("\r\n", at) + 2;
        if (out.compare(at, 2, "  ") == 0 && !groups.empty())
            groups.back() += out.substr(at, line_end - at);
        else
            groups.push_back(out.substr(at, line_end - at));
        at = line_end;
    }
    std::sort(groups.begin(), groups.end());
    std::string text;
    for (const std::string& g : groups)
        text += g;
    return text + out.substr(end);
}

TEST(DosProbe, ServicesMeanTheSameOnMsDosAndOnTheHost)
{
    Scratch scratch;
    fs::path host_tree = scratch / "tree";
    write_tree(host_tree, BEFORE);
    RunResult host = run_program(VEYRAND_HOST_PROBE, host_tree, TYPED);

    std::vector<DosBatch> batches(1);
    size_t run = batches[0].add(DosRun{BEFORE, {}, TYPED, {}, {}});
    fs::copy_file(VEYRAND_DOS_PROBE, batches[0].installer_path(run));
    run_batches(batches);
    const DosResult& dos = batches[0].result(run);

    EXPECT_EQ(dos.run.status, 42) << batches[0].dosbox_output();
    EXPECT_EQ(host.status, 42);
    EXPECT_EQ(visible(in_listing_order(dos.run.out)), visible(in_listing_order(host.out)));
    EXPECT_EQ(dos.after, read_tree(host_tree));
    // The points where a DOS layer most easily goes wrong, spelled out.
    for (const char* line : {"rename onto existing 0\r\n", "unique files fresh and distinct 1\r\n",
                             "create empties 0\r\n", "line count 2\r\n  text de\r\n"})
        EXPECT_NE(dos.run.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace veyrand::test
