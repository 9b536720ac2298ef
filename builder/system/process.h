// Running another program: its standard output and standard error on one
// pipe, handed on in the order it wrote them, with an optional time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyrand::system {

struct ProcessLaunch {
    std::filesystem::path program;         // a path, not looked up on PATH
    std::vector<std::string> args;         // after the program's own name
    std::filesystem::path directory;       // where it runs
    std::vector<std::string> environment;  // NAME=VALUE set over our own
    // Standard input: this file, or our own standard input when empty.
    std::optional<std::filesystem::path> input;
    // Ended (TERM, then KILL a few seconds later) when it runs longer.
    std::optional<std::chrono::seconds> time_limit;
};

struct ProcessEnd {
    bool started = false;  // false: it could not be started at all
    bool timed_out = false;
    int status = -1;      // exit status; -1 when ended by a signal
    std::string problem;  // why it did not start
};

// Runs launch to its end, handing every piece of its output to shown as it
// comes. Throws std::runtime_error when no pipe can be made.
ProcessEnd run_process(const ProcessLaunch& launch,
                       const std::function<void(std::string_view)>& shown);

#ifndef _WIN32
// Kills the program run_process is running now, if any, so that
// run_process returns, and starts none after it (a runner that would boot
// a machine again). Safe to call from a signal handler.
void kill_running_process();
#endif

// The first executable file called name in the directories of PATH (on
// Windows, name.exe where name has no extension).
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// A file that reads as empty, for the standard input of a program that must
// not read ours.
extern const char* const EMPTY_INPUT;

}  // namespace veyrand::system
