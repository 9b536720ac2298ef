// Runs MS-DOS programs under DOSBox, headless, many runs to one DOSBox
// start. A batch is a work directory whose C/ is mounted as drive C: with a
// tree per run (C:\Rnnn), the programs (C:\EXE\Rnnn.EXE), the console files
// of each run (C:\IO\Rnnn.*) and BATCH.TXT, which our helper DOSRUN.EXE
// works through: it points handles 0, 1 and 2 at the run's files, runs the
// program in the run's tree and writes its exit status to a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_batch.h"

namespace veyrand::dosbox {

using Run = dos::Run;
using Console = dos::Console;
// How the DOSBox start ended.
using BoxEnd = dos::End;

class Batch : public dos::Batch {
public:
    // work: an empty directory the batch may fill; helper: DOSRUN.EXE.
    Batch(const std::filesystem::path& work, const std::filesystem::path& helper);
    // Adds a run; fill tree_path(index) and write the program to
    // program_path(index) before run().
    size_t add(Run run) override;
    size_t size() const override { return runs_.size(); }
    std::filesystem::path tree_path(size_t index) const override;
    std::filesystem::path program_path(size_t index) const override;
    // The program's path as MS-DOS names it; known before the run is added.
    std::string dos_program_path(size_t index) const override;
    // The MS-DOS version that the runs see, as DOSBox's VER SET gives it;
    // DOSBox's own (5.0) unless set.
    void set_dos_version(int major, int minor);
    // DOSBox's fixed speed in cycles (about instructions per millisecond).
    void set_cycles(int cycles) { cycles_ = cycles; }
    // How long DOSBox may take over the whole batch before it is ended.
    void set_time_limit(std::chrono::seconds limit) override { time_limit_ = limit; }
    // One DOSBox start for every run added; the consoles are read back
    // whatever the end.
    BoxEnd run() override;
    const Console& console(size_t index) const override { return consoles_.at(index); }
    // The host directory that the runs see as drive C:.
    const std::filesystem::path& drive() const override { return drive_; }
    // What DOSBox itself printed, for telling why a run did not start.
    const std::string& dosbox_output() const { return dosbox_output_; }
    const std::string& machine_output() const override { return dosbox_output_; }

private:
    std::string configuration() const;
    std::filesystem::path work_;
    std::filesystem::path drive_;
    std::vector<Run> runs_;
    std::vector<Console> consoles_;
    std::string dosbox_output_;
    std::string version_command_;
    int cycles_ = 100000;
    std::chrono::seconds time_limit_{600};
};

// DOSRUN.EXE where an installed or built veyrand-pack finds it: beside the
// running program (in own_directory), or in lib/veyrand/ beside its bin/.
std::optional<std::filesystem::path> find_helper(const std::filesystem::path& own_directory);

// The DOSBox program where this system keeps it; nullopt when there is none.
std::optional<std::filesystem::path> find_dosbox();

// What to tell a user whose machine has no DOSBox where find_dosbox looks.
extern const char* const DOSBOX_MISSING;

}  // namespace veyrand::dosbox
