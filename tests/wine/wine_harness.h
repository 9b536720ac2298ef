// Runs Windows installers for the tests under wine, many runs to one start
// of wine: one batch of cmd.exe runs each in its own directory with its
// typed input, its two outputs and its exit status in files of its own.
// wine's prefix and its server's directory stay in the build tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace veyrand::test {

// The Windows installer stub as the build made it.
fs::path windows_stub();

struct WineRun {
    fs::path program;    // a Windows program
    fs::path directory;  // where it runs
    std::string typed;   // its standard input
    // A file of the directory that another program holds open, for this
    // process alone, while the run goes (made for the run where missing).
    std::string held;
};

// The hold file of the installer, which another run holds.
inline const std::string HOLD_FILE = "~VEYRAND.LCK";

// Runs every run in order under one start of wine and gives each its
// console bytes and exit status (-1 where it gave none: it did not end, or
// the batch was stopped before it); a run that wine could not start is run
// once more. Given a time limit in seconds, the batch is stopped there, and
// wine's server with it. Throws std::runtime_error when wine cannot be
// started.
std::vector<RunResult> run_under_wine(const std::vector<WineRun>& runs,
                                      unsigned time_limit_seconds = 0);

// The path wine gives a host path: the host's root is its drive Z:.
std::string wine_path(const fs::path& path);

}  // namespace veyrand::test
