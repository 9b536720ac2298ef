// Running the real installer under harsh conditions: with a chosen
// environment (the fault plan of the test build), with a time limit, from
// many threads at once. Standard input is empty; standard output and error
// are caught in files beside the tree.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/e2e.h"

namespace veyrand::test {

struct HarshResult {
    std::string out;
    std::string err;
    int status = -1;         // exit status; -1 when a signal ended it
    int signal = 0;          // the signal that ended it, 0 for none
    bool timed_out = false;  // killed for running past the limit
};

// Runs program in cwd with TZ=UTC and the given variables added to a bare
// environment; the console is caught in files under spool (which must
// exist). Safe to call from several threads. Given an emulator, program
// runs under it, as its argument.
HarshResult run_harsh(const fs::path& program, const fs::path& cwd, const fs::path& spool,
                      const std::map<std::string, std::string>& env = {},
                      double time_limit_seconds = 20, const fs::path& emulator = {});

// The test build of the host stub whose platform calls can be made to fail.
fs::path fault_stub();

// A copy of stub without its symbols, made once per process: the same
// program, a tenth of the bytes to copy for each of thousands of installers.
fs::path stripped(const fs::path& stub);
// Writes stub + package to out, executable, its descriptor closed on exec
// so that no other thread's child keeps it open for writing.
void write_installer_file(const fs::path& stub, const writer::Bytes& package, const fs::path& out);

// Runs job(i) for i in [0, count) on a few threads.
void for_each_parallel(size_t count, const std::function<void(size_t)>& job);

}  // namespace veyrand::test
