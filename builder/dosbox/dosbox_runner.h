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

namespace veyrand::dosbox {

struct Run {
    std::string input;  // the bytes on standard input
    // Standard error written into the standard output's file, so that the
    // two keep the order in which the program wrote them.
    bool one_console = false;
    // A program path for the program's environment instead of the one
    // MS-DOS writes there, and environment strings of this many bytes.
    std::optional<std::string> program_path;
    std::optional<uint16_t> environment_size;
    // Keys typed at the keyboard, with standard input left on it (at most
    // 15, what the BIOS buffer holds): a character each, or 0 and a scan
    // code for an extended key.
    std::optional<std::string> keys;
    bool capture_screen = false;  // keep the text on screen after the run
    // The command tail the program is given, as MS-DOS would hand it from
    // a command line: the blanks after the program's name included (at
    // most 126 characters); an empty tail unless set.
    std::optional<std::string> command_tail = std::nullopt;
};

struct Console {
    std::string out;  // standard output (both streams with one_console)
    std::string err;
    int status = -1;     // exit status; -1 when it did not start
    std::string screen;  // with capture_screen: 25 lines of 80 characters
};

// How the DOSBox start ended.
enum class BoxEnd { finished, not_installed, not_started, timed_out };

class Batch {
public:
    // work: an empty directory the batch may fill; helper: DOSRUN.EXE.
    Batch(const std::filesystem::path& work, const std::filesystem::path& helper);
    // Adds a run; fill tree_path(index) and write the program to
    // program_path(index) before run().
    size_t add(Run run);
    size_t size() const { return runs_.size(); }
    std::filesystem::path tree_path(size_t index) const;
    std::filesystem::path program_path(size_t index) const;
    // The program's path as MS-DOS names it; known before the run is added.
    std::string dos_program_path(size_t index) const;
    // The MS-DOS version that the runs see, as DOSBox's VER SET gives it;
    // DOSBox's own (5.0) unless set.
    void set_dos_version(int major, int minor);
    // DOSBox's fixed speed in cycles (about instructions per millisecond).
    void set_cycles(int cycles) { cycles_ = cycles; }
    // How long DOSBox may take over the whole batch before it is ended.
    void set_time_limit(std::chrono::seconds limit) { time_limit_ = limit; }
    // One DOSBox start for every run added; the consoles are read back
    // whatever the end.
    BoxEnd run();
    const Console& console(size_t index) const { return consoles_.at(index); }
    // The host directory that the runs see as drive C:.
    const std::filesystem::path& drive() const { return drive_; }
    // What DOSBox itself printed, for telling why a run did not start.
    const std::string& dosbox_output() const { return dosbox_output_; }

private:
    std::string run_name(size_t index) const;
    std::string batch_text() const;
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
