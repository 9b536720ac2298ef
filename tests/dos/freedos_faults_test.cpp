// Faults that only a DOS kernel makes, on FreeDOS under QEMU, each with
// nothing of the user's lost: a write-protected disk (the critical-error
// path), a full disk, and the machine switched off in the middle of an
// update of more than a megabyte, then booted again and the installer run
// once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "dosbox_harness.h"
#include "freedos/disk_tools.h"
#include "support/sample_update.h"
#include "support/update_fixtures.h"

namespace veyrand::test {
namespace {

using rehearse::Machine;

const char* const CLOCK = "2026-01-02T03:04:05";

fs::path cut_stub() { return VEYRAND_DOS_CUT_STUB; }

DosBatch freedos_batch(const freedos::TreeDisk& disk)
{
    DosBatch batch(Machine::freedos);
    batch.freedos().set_tree_disk(disk);
    batch.freedos().set_clock(CLOCK);
    return batch;
}

bool has_temporary(const Tree& tree)
{
    return std::any_of(tree.begin(), tree.end(),
                       [](const auto& file) { return is_temporary_name(file.first); });
}

Tree without(Tree tree, const std::string& name)
{
    tree.erase(name);
    return tree;
}

// A write-protected floppy disk: every write the kernel is asked for raises
// a critical error, which the installer's handler fails at once, so no
// "Abort, Retry, Ignore, Fail?" waits for a key; each changing entry fails
// into the report and the disk is as it was.
TEST(FreedosFaults, WriteProtectedDiskFailsEveryChangeWithoutAPrompt)
{
    SampleUpdate sample = sample_update(SampleKind::plain);
    DosBatch batch = freedos_batch({true, 0, true});
    DosRun run{sample.before, {}, "", {}, {}};
    run.capture_screen = true;
    size_t index = batch.add(run);
    writer::write_installer(dos_stub(), build_package(sample.package), batch.installer_path(index));
    batch.freedos().set_time_limit(std::chrono::seconds(120));
    ASSERT_EQ(batch.run(), dos::End::finished) << batch.dosbox_output();
    const DosResult& result = batch.result(index);
    EXPECT_EQ(result.run.status, RESULT_COMPLETE_WITH_FAILURES) << visible(result.run.err);
    const std::string& err = result.run.err;
    size_t report = err.find("Unable to Update the following files:");
    ASSERT_NE(report, std::string::npos) << visible(err);
    for (const char* name : {"APP.EXE", "DATA.DAT", "NEW.DAT", "OLD.TXT", "NEWDIR", "OLDDIR"})
        EXPECT_NE(err.find(std::string("\r\n") + name + " ", report), std::string::npos)
            << name << " not in the report:\n"
            << visible(err);
    EXPECT_EQ(result.screen.find("Abort"), std::string::npos) << result.screen;
    EXPECT_EQ(err.find("Abort"), std::string::npos);
    EXPECT_EQ(result.after, sample.before);
}

// A small disk that the tree nearly fills: the rebuilt file does not fit
// beside the installed one, so the update fails, the installed file is
// whole and no temporary file stays. Once space is freed on the disk, the
// same installer run again completes the update.
TEST(FreedosFaults, FullDiskFailsTheUpdateAndARerunCompletesItOnceThereIsRoom)
{
    const std::string old_file = pattern(400 * 1024, 11);
    const std::string new_file = old_file.substr(0, 1000) + pattern(400 * 1024, 12);
    Update u;
    u.target = "BIG.DAT";
    u.old_file = old_file;
    u.new_file = new_file;
    u.delta = make_delta(old_file, new_file);
    writer::PackageDefinition package;
    package.entries = {entry_of(u)};
    // The floppy holds 1,457,664 bytes: with the filler, less is free than
    // the new file needs.
    const Tree before = {{"BIG.DAT", old_file}, {"FILL.DAT", pattern(800 * 1024, 13)}};

    DosBatch batch = freedos_batch({true, 0, false});
    size_t index = batch.add(DosRun{before, {}, "", {}, {}});
    writer::write_installer(dos_stub(), build_package(package), batch.installer_path(index));
    ASSERT_EQ(batch.run(), dos::End::finished) << batch.dosbox_output();
    const DosResult& full = batch.result(index);
    EXPECT_EQ(full.run.status, RESULT_COMPLETE_WITH_FAILURES) << visible(full.run.err);
    EXPECT_NE(full.run.err.find("Unable to Update the following files:\r\nBIG.DAT "),
              std::string::npos)
        << visible(full.run.err);
    EXPECT_EQ(full.after, before);

    freedos::run_tool_checked(
        "mdel", {"-i", freedos::partition_of(batch.freedos().tree_image()), "::/R001/FILL.DAT"});
    ASSERT_EQ(batch.run(), dos::End::finished) << batch.dosbox_output();
    const DosResult& rerun = batch.result(index);
    EXPECT_EQ(rerun.run.status, RESULT_COMPLETE) << visible(rerun.run.err);
    EXPECT_EQ(rerun.after, (Tree{{"BIG.DAT", new_file}}));
    freedos::FileSystemCheck check = freedos::check_file_system(batch.freedos().tree_image());
    EXPECT_EQ(check.status, 0) << check.report;
}

// The kernel makes no directory whose full path passes 66 characters, as
// MS-DOS keeps a current directory of at most 64 after the drive: the
// entry that asks for one fails into the report, the others go on.
TEST(FreedosFaults, DirectoryBeyondTheKernelsPathLengthFailsItsEntryAlone)
{
    const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/";
    Tree before;
    for (size_t end = deep.find('/'); end != std::string::npos; end = deep.find('/', end + 1))
        before[deep.substr(0, end + 1)] = "";
    // D:\R001\ and the deep path take 62 characters; one level more passes 66.
    const std::string too_deep =
        "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
    writer::PackageDefinition package;
    package.entries = {plain_entry(ENTRY_MAKE_DIR, "", too_deep),
                       plain_entry(ENTRY_MAKE_DIR, "", "AAAAAAAA\\SHORT")};
    DosBatch batch = freedos_batch({});
    size_t index = batch.add(DosRun{before, {}, "", {}, {}});
    writer::write_installer(dos_stub(), build_package(package), batch.installer_path(index));
    ASSERT_EQ(batch.run(), dos::End::finished) << batch.dosbox_output();
    const DosResult& result = batch.result(index);
    EXPECT_EQ(result.run.status, RESULT_COMPLETE_WITH_FAILURES) << visible(result.run.err);
    EXPECT_NE(result.run.err.find("Unable to Update the following files:\r\n" + too_deep + " "),
              std::string::npos)
        << visible(result.run.err);
    Tree after = before;
    after["AAAAAAAA/SHORT/"] = "";
    EXPECT_EQ(result.after, after);
}

// The kernel lists a directory in the order of its slots, as MS-DOS does,
// not by name: a directory renamed keeps its slot. The subdirectory search
// takes the directories in the order the DOS lists them, so here the old
// copy in ZZ, whose slot comes first, is found and updated before the
// up-to-date one in B2 would end the search (where the listing goes by
// name, as the host's does, B2's copy is found first: "Up To Date!").
TEST(FreedosFaults, SearchTakesDirectoriesInTheKernelsSlotOrder)
{
    Update u;
    u.target = "I.TXT";
    u.old_file = "old";
    u.new_file = "new";
    u.delta = make_delta(u.old_file, u.new_file);
    writer::PackageDefinition package;
    package.flags = PKG_SEARCH_SUBDIRS;
    package.entries = {entry_of(u)};
    const Tree before = {{"A1/", ""}, {"A1/I.TXT", "old"}, {"B2/", ""}, {"B2/I.TXT", "new"}};

    DosBatch batch = freedos_batch({});
    size_t index = batch.add(DosRun{before, {}, "", {}, {}});
    writer::write_installer(dos_stub(), build_package(package), batch.installer_path(index));
    batch.lay_out_on_disk();
    freedos::run_tool_checked(
        "mren", {"-i", freedos::partition_of(batch.freedos().tree_image()), "::/R001/A1", "ZZ"});
    ASSERT_EQ(batch.run(), dos::End::finished) << batch.dosbox_output();
    const DosResult& result = batch.result(index);
    EXPECT_EQ(visible(result.run.err),
              visible(complete_run(verifying("I.TXT") + updating("ZZ\\I.TXT") + OK,
                                   summary(0, 0, 0, 0, 1, 0))));
    EXPECT_EQ(result.run.status, RESULT_COMPLETE);
    EXPECT_EQ(result.after,
              (Tree{{"B2/", ""}, {"B2/I.TXT", "new"}, {"ZZ/", ""}, {"ZZ/I.TXT", "new"}}));
}

// A program that never ends is ended at the batch's time limit, and what
// the screen showed is told: here the letter it put in the top corner.
TEST(FreedosFaults, RunThatNeverEndsIsEndedWithItsScreenTold)
{
    // mov ax,0B800h; mov es,ax; mov word [es:0],0748h ('H'); jmp $
    const writer::Bytes hang = {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26, 0xC7,
                                0x06, 0x00, 0x00, 0x48, 0x07, 0xEB, 0xFE};
    DosBatch batch = freedos_batch({});
    size_t index = batch.add(DosRun{{}, {}, "", {}, {}});
    writer::write_file_bytes(batch.installer_path(index), hang);
    batch.freedos().set_time_limit(std::chrono::seconds(10));
    EXPECT_EQ(batch.run(), dos::End::timed_out);
    EXPECT_EQ(batch.result(index).run.status, -1);
    const std::string& told = batch.dosbox_output();
    size_t screen = told.find("FreeDOS did not finish in time; its screen showed:\nH");
    EXPECT_NE(screen, std::string::npos) << told;
}

// An update that writes 1.3 MB: a 700 KB file rebuilt with its backup
// kept, a 600 KB new file, a deletion and a directory made.
SampleUpdate large_update()
{
    SampleUpdate s;
    std::string big_old = pattern(700 * 1024, 21);
    std::string big_new = big_old.substr(0, 300 * 1024) + pattern(400 * 1024, 22);
    std::string added = pattern(600 * 1024, 23);
    Update u;
    u.target = "BIG.DAT";
    u.backup = "BIG.BAK";
    u.old_file = big_old;
    u.new_file = big_new;
    u.delta = make_delta(big_old, big_new);
    s.package.entries = {entry_of(u), add_entry("ADDED.DAT", added),
                         plain_entry(ENTRY_DELETE, "OLD.TXT"),
                         plain_entry(ENTRY_MAKE_DIR, "", "NEWDIR")};
    s.before = {{"BIG.DAT", big_old}, {"OLD.TXT", "old text"}, {"KEEP.TXT", "kept"}};
    s.after = {{"BIG.DAT", big_new},
               {"BIG.BAK", big_old},
               {"ADDED.DAT", added},
               {"NEWDIR/", ""},
               {"KEEP.TXT", "kept"}};
    return s;
}

// The machine switched off at chosen DOS calls of the update: the kernel's
// buffers and the open files' directory entries are lost with it. The disk
// is booted again and the same installer run: it ends with status 0 and the
// new tree, with no file of ours left. fsck.fat tells what the cut left of
// the file system (lost clusters, files whose entry was never written).
TEST(FreedosFaults, PowerCutAtChosenCallsARerunCompletes)
{
    const size_t KILL_POINTS = 24;
    SampleUpdate sample = large_update();
    writer::Bytes package = build_package(sample.package);

    DosBatch counting = freedos_batch({});
    counting.add(DosRun{sample.before, {}, "", {}, {}});
    writer::write_installer(cut_stub(), package, counting.installer_path(0));
    ASSERT_EQ(counting.run(), dos::End::finished) << counting.dosbox_output();
    ASSERT_EQ(counting.result(0).run.status, 0) << visible(counting.result(0).run.err);
    ASSERT_EQ(without(counting.result(0).after, "CALLS.TXT"), sample.after);
    const unsigned long calls = std::stoul(counting.result(0).after.at("CALLS.TXT"));

    std::vector<unsigned long> points;
    for (size_t k = 0; k < KILL_POINTS; k++)
        points.push_back(1 + (calls - 1) * k / (KILL_POINTS - 1));
    std::vector<DosBatch> batches;
    for (unsigned long n : points) {
        Tree tree = sample.before;
        tree["STOPAT.TXT"] = std::to_string(n);
        batches.push_back(freedos_batch({}));
        batches.back().add(DosRun{tree, {}, "", {}, {}});
        writer::write_installer(cut_stub(), package, batches.back().installer_path(0));
    }
    run_batches(batches);
    std::vector<freedos::FileSystemCheck> after_cut;
    for (DosBatch& batch : batches) {
        after_cut.push_back(freedos::check_file_system(batch.freedos().tree_image()));
        writer::write_installer(dos_stub(), package, batch.installer_path(0));
    }
    run_batches(batches);

    size_t completed = 0, damaged = 0;
    for (size_t k = 0; k < points.size(); k++) {
        SCOPED_TRACE("switched off at call " + std::to_string(points[k]) + " of " +
                     std::to_string(calls));
        const DosResult& rerun = batches[k].result(0);
        Tree after = without(rerun.after, "STOPAT.TXT");
        bool sound = rerun.run.status == RESULT_COMPLETE && after == sample.after &&
                     !has_temporary(rerun.after);
        EXPECT_EQ(rerun.run.status, RESULT_COMPLETE) << visible(rerun.run.err);
        EXPECT_EQ(after, sample.after);
        completed += sound;
        damaged += after_cut[k].status != 0;
    }
    printf("power cut: %zu of %zu reruns completed (%lu DOS calls in the update); fsck.fat "
           "found the file system needing repair after %zu of the cuts\n",
           completed, points.size(), calls, damaged);
    for (size_t k = 0; k < points.size(); k++) {
        const std::string& report = after_cut[k].report;
        size_t line = report.find('\n') + 1;  // past fsck.fat's version line
        if (after_cut[k].status != 0)
            printf("  cut at call %lu: %s\n", points[k],
                   report.substr(line, report.find('\n', line) - line).c_str());
    }
    RecordProperty("kill_points", static_cast<int>(points.size()));
    RecordProperty("completed_reruns", static_cast<int>(completed));
}

}  // namespace
}  // namespace veyrand::test
