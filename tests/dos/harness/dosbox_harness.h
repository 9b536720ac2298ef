// Runs MS-DOS installers for the tests under DOSBox or on FreeDOS, many runs
// to one start of the machine, through the builder's runners: each run's
// tree is laid out from a test tree and read back after the run.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dosbox/dosbox_runner.h"
#include "freedos/freedos_runner.h"
#include "rehearse/dos_machine.h"
#include "support/e2e.h"

namespace veyrand::test {

// The MS-DOS installer stub and the helper, as the build made them, and
// the FreeDOS boot floppy beside them.
fs::path dos_stub();
fs::path dos_helper();
fs::path freedos_boot_floppy();

// A DOS date and time in one number: the date in the upper 16 bits.
using DosStamp = uint32_t;
DosStamp dos_stamp(uint16_t date, uint16_t time);
// The DOS date and time that a host file's modification time stands for
// (in local time, as the runners take it), and the modification time that
// gives a host file that stamp.
DosStamp dos_stamp_of(const fs::path& file);
void set_dos_stamp(const fs::path& file, DosStamp stamp);
// Every file's stamp in a tree, by names as Tree gives them.
std::map<std::string, DosStamp> tree_stamps(const fs::path& root);
// A stamp as "1999-12-31 23:58:00", for readable failures.
std::string stamp_text(DosStamp stamp);

// The value of a symbol in the link map of an MS-DOS executable: an
// address, or a number the link script works out.
uint32_t map_symbol(const fs::path& map, const std::string& name);
// The paragraphs that the stub's start-up demands between the start of its
// data segment and the end of the process's memory (static data and the
// 4 KiB stack), from the link map.
uint16_t dos_stub_needed_paragraphs();
uint16_t header_word(const writer::Bytes& exe, size_t offset);
// The header's maximum allocation that makes DOSBox give the data segment
// of the executable exe exactly `available` paragraphs.
int32_t max_alloc_for(const writer::Bytes& exe, uint16_t available);
// The stub (or another MS-DOS executable) with the header's maximum
// allocation set to max_alloc.
fs::path stub_with_max_alloc(int32_t max_alloc, const fs::path& path,
                             const fs::path& stub = dos_stub());
// The stub given exactly `available` paragraphs for its data segment.
fs::path dos_stub_with_data_paragraphs(uint16_t available, const fs::path& path);

struct DosRun {
    Tree before;
    std::set<std::string> read_only;  // files of before made read-only
    std::string typed;                // standard input
    // A program path for the installer's environment instead of the one
    // MS-DOS writes there, and environment strings of this many bytes.
    std::optional<std::string> program_path;
    std::optional<uint16_t> environment_size;
    // Keys typed at the keyboard, with standard input left on it (at most
    // 15, what the BIOS buffer holds): a character each, or 0 and a scan
    // code for an extended key.
    std::optional<std::string> keys = std::nullopt;
    bool capture_screen = false;  // keep the text on screen after the run
    // The command tail, blanks after the program's name included.
    std::optional<std::string> command_tail = std::nullopt;
    // The DOS dates and times of files of before; the others have the
    // time they are written at.
    std::map<std::string, DosStamp> stamps = {};
};

struct DosResult {
    RunResult run;  // status -1 when it did not start
    Tree after;
    std::string screen;                      // with capture_screen: lines, trailing blanks cut
    std::map<std::string, DosStamp> stamps;  // of every file of after
    // On FreeDOS: the DOS attributes of every file and directory of after.
    freedos::Attributes attributes;
};

class DosBatch {
public:
    explicit DosBatch(rehearse::Machine machine = rehearse::Machine::dosbox);
    // Adds a run; write the installer to installer_path(index) before run().
    size_t add(DosRun run);
    size_t size() const { return runs_.size(); }
    fs::path installer_path(size_t index) const;
    // The installer's path as MS-DOS names it; known before the run is added.
    std::string dos_installer_path(size_t index) const;
    // Under DOSBox: the MS-DOS version that the batch's runs see, as
    // DOSBox's VER SET gives it; DOSBox's own (5.0) unless set.
    void set_dos_version(int major, int minor) { dosbox_->set_dos_version(major, minor); }
    // Under DOSBox: its fixed speed in cycles (about instructions per
    // millisecond); 100000 unless set.
    void set_cycles(int cycles) { dosbox_->set_cycles(cycles); }
    // How long the machine may take over the whole batch before it is
    // ended; the runs it did not finish have status -1.
    void set_time_limit(std::chrono::seconds limit) { box_->set_time_limit(limit); }
    // On FreeDOS: the runner itself, for its disks and clock.
    freedos::Batch& freedos() { return *freedos_; }
    // On FreeDOS: the runs' trees laid out on their disk before the first
    // boot, for a test to change the disk itself.
    void lay_out_on_disk();
    // One start of the machine for every run added; a later run() on
    // FreeDOS boots again on the trees' disk as the last boot left it.
    dos::End run();
    const DosResult& result(size_t index) const { return results_.at(index); }
    // The host directory that the runs see as drive C:.
    const fs::path& drive() const { return box_->drive(); }
    // What the machine itself printed, for diagnosing a run that did not
    // start.
    const std::string& dosbox_output() const { return box_->machine_output(); }

private:
    // Writes the runs' trees into the runner's host directories, once on
    // FreeDOS, whose later boots take the disk as the last one left it.
    void lay_out();
    std::unique_ptr<Scratch> scratch_;  // held apart, so a batch can move
    std::unique_ptr<dos::Batch> box_;
    dosbox::Batch* dosbox_ = nullptr;    // box_ under DOSBox
    freedos::Batch* freedos_ = nullptr;  // box_ on FreeDOS
    bool laid_out_ = false;
    std::vector<DosRun> runs_;
    std::vector<DosResult> results_;
};

// Runs the batches in parallel, one machine each.
void run_batches(std::vector<DosBatch>& batches);

}  // namespace veyrand::test
