// What every way of running MS-DOS programs here gives: a batch of runs to
// one start of the machine, each run's tree and program laid out in host
// directories before the start, and its console, exit status and tree read
// back after it. A run's tree is a host directory: its files' modification
// times stand for their DOS dates and times, a file without write permission
// for one with the read-only attribute. Callers name the DOS they want
// (dos_machine.h) and need not know how each one gets the files in and out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace veyrand::dos {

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

// How the machine's start ended.
enum class End { finished, not_installed, not_started, timed_out };

class Batch {
public:
    virtual ~Batch() = default;
    // Adds a run; fill tree_path(index) and write the program to
    // program_path(index) before run().
    virtual size_t add(Run run) = 0;
    virtual size_t size() const = 0;
    virtual std::filesystem::path tree_path(size_t index) const = 0;
    virtual std::filesystem::path program_path(size_t index) const = 0;
    // The program's path as MS-DOS names it; known before the run is added.
    virtual std::string dos_program_path(size_t index) const = 0;
    // How long the machine may take over the whole batch before it is ended.
    virtual void set_time_limit(std::chrono::seconds limit) = 0;
    // One start of the machine for every run added; the consoles and trees
    // are read back whatever the end.
    virtual End run() = 0;
    virtual const Console& console(size_t index) const = 0;
    // The host directory that holds what the runs see as drive C: (after
    // run(), what the runs left there).
    virtual const std::filesystem::path& drive() const = 0;
    // What the machine itself printed, for telling why a run did not start.
    virtual const std::string& machine_output() const = 0;
};

}  // namespace veyrand::dos
