// Runs MS-DOS programs on FreeDOS, a DOS kernel on an emulated PC (QEMU),
// many runs to one boot. The runs' trees lie on a disk of their own (D:, a
// hard disk, or B:, a floppy disk that can be write-protected); the
// programs (C:\EXE\Rnnn.EXE), the console files of each run (C:\IO\Rnnn.*),
// BATCH.TXT and our helper DOSRUN.EXE on C:. The machine boots from a copy
// of the FreeDOS boot floppy whose AUTOEXEC.BAT runs the helper and then
// switches the machine off through QEMU's debug-exit port. Both disks are
// made from host directories before the boot and read back into them
// after it, with DOS dates, times and attributes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_batch.h"
#include "freedos/fat_disk.h"

namespace veyrand::freedos {

// Where a batch's trees lie.
struct TreeDisk {
    bool floppy = false;                      // B:, a 1.44 MB floppy disk; else D:, a hard disk
    unsigned cylinders = STANDARD_CYLINDERS;  // of the hard disk
    // The disk write-protected, as QEMU's readonly=on gives it: a floppy
    // disk only, since QEMU's IDE hard disk cannot be read-only.
    bool write_protected = false;
};

class Batch : public dos::Batch {
public:
    // work: an empty directory the batch may fill; helper: DOSRUN.EXE;
    // boot_floppy: the FreeDOS boot floppy's image, which is not changed.
    Batch(const std::filesystem::path& work, const std::filesystem::path& helper,
          const std::filesystem::path& boot_floppy);
    size_t add(dos::Run run) override;
    size_t size() const override { return runs_.size(); }
    std::filesystem::path tree_path(size_t index) const override;
    std::filesystem::path program_path(size_t index) const override;
    std::string dos_program_path(size_t index) const override;
    void set_time_limit(std::chrono::seconds limit) override { time_limit_ = limit; }
    // Before the first run().
    void set_tree_disk(const TreeDisk& disk) { tree_disk_ = disk; }
    // The PC clock's time at the boot, as QEMU's -rtc base takes it
    // ("2026-01-02T03:04:05"); the host's local time unless set.
    void set_clock(const std::string& start) { clock_ = start; }
    // Makes the trees' disk from the trees' host directories, if no run()
    // or call of this has made it yet; the disk can then be changed (with
    // mtools) before the first boot.
    void make_tree_disk();
    // One boot for every run added. The first makes the trees' disk from the
    // trees' host directories, unless make_tree_disk has; a later one boots on that disk as the
    // last boot left it (after a power cut, say), with the programs and standard inputs laid out
    // again on C:. The consoles and trees are read back whatever the end.
    dos::End run() override;
    const dos::Console& console(size_t index) const override { return consoles_.at(index); }
    const std::string& machine_output() const override { return machine_output_; }
    // The DOS attributes of every file and directory in the run's tree as
    // the last boot left it, by names relative to the tree.
    const Attributes& attributes(size_t index) const { return attributes_.at(index); }
    // The trees' disk image, made by the first run().
    const DiskImage& tree_image() const { return tree_image_; }
    const std::filesystem::path& drive() const override { return drive_; }

private:
    std::string tree_drive() const { return tree_disk_.floppy ? "B:" : "D:"; }
    void make_disks();
    std::vector<std::string> machine_arguments() const;
    void read_back();
    std::filesystem::path work_;
    std::filesystem::path drive_;  // C:'s files
    std::filesystem::path trees_;  // the trees' disk's files
    std::filesystem::path boot_floppy_;
    DiskImage system_image_;
    DiskImage tree_image_;
    bool tree_image_made_ = false;
    TreeDisk tree_disk_;
    std::optional<std::string> clock_;
    std::vector<dos::Run> runs_;
    std::vector<dos::Console> consoles_;
    std::vector<Attributes> attributes_;
    std::string machine_output_;
    std::chrono::seconds time_limit_{600};
};

// The QEMU program for a PC where this system keeps it; nullopt when none.
std::optional<std::filesystem::path> find_qemu();

// What to tell a user whose machine has no QEMU.
extern const char* const QEMU_MISSING;

// The FreeDOS boot floppy where an installed or built veyrand-pack finds it:
// freedos/ beside the running program (in own_directory), or
// lib/veyrand/freedos/ beside its bin/.
std::optional<std::filesystem::path> find_boot_floppy(const std::filesystem::path& own_directory);

// The boot floppy's file name in those folders.
extern const char* const BOOT_FLOPPY_NAME;

}  // namespace veyrand::freedos
