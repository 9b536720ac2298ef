// Runs MS-DOS installers under DOSBox for the tests, many runs to one
// DOSBox start, through the builder's DOSBox runner: each run's tree is laid
// out from a test tree and read back after the run.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dosbox/dosbox_runner.h"
#include "support/e2e.h"

namespace veyrand::test {

// The MS-DOS installer stub and the helper, as the build made them.
fs::path dos_stub();
fs::path dos_helper();

// The value of a symbol in the link map of an MS-DOS executable: an
// address, or a number the link script works out.
uint32_t map_symbol(const fs::path& map, const std::string& name);
// The paragraphs that the stub's start-up demands between the start of its
// data segment and the end of the process's memory (static data and the
// 4 KiB stack), from the link map.
uint16_t dos_stub_needed_paragraphs();
uint16_t header_word(const Bytes& exe, size_t offset);
// The header's maximum allocation that makes DOSBox give the data segment
// of the executable exe exactly `available` paragraphs.
int32_t max_alloc_for(const Bytes& exe, uint16_t available);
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
};

struct DosResult {
    RunResult run;  // status -1 when it did not start
    Tree after;
    std::string screen;  // with capture_screen: lines, trailing blanks cut
};

class DosBatch {
public:
    DosBatch();
    // Adds a run; write the installer to installer_path(index) before run().
    size_t add(DosRun run);
    size_t size() const { return runs_.size(); }
    fs::path installer_path(size_t index) const;
    // The installer's path as MS-DOS names it; known before the run is added.
    std::string dos_installer_path(size_t index) const;
    // The MS-DOS version that the batch's runs see, as DOSBox's VER SET
    // gives it; DOSBox's own (5.0) unless set.
    void set_dos_version(int major, int minor) { box_.set_dos_version(major, minor); }
    // DOSBox's fixed speed in cycles (about instructions per millisecond);
    // 100000 unless set.
    void set_cycles(int cycles) { box_.set_cycles(cycles); }
    // How long DOSBox may take over the whole batch before it is ended;
    // the runs it did not finish have status -1.
    void set_time_limit(std::chrono::seconds limit) { box_.set_time_limit(limit); }
    // One DOSBox start for every run added.
    void run();
    const DosResult& result(size_t index) const { return results_.at(index); }
    // The host directory that the runs see as drive C:.
    const fs::path& drive() const { return box_.drive(); }
    // What DOSBox itself printed, for diagnosing a run that did not start.
    const std::string& dosbox_output() const { return box_.dosbox_output(); }

private:
    std::unique_ptr<Scratch> scratch_;  // held apart, so a batch can move
    dosbox::Batch box_;
    std::vector<DosRun> runs_;
    std::vector<DosResult> results_;
};

// Runs the batches in parallel, one DOSBox each.
void run_batches(std::vector<DosBatch>& batches);

}  // namespace veyrand::test
