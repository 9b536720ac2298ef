// One command run in a directory under /usr/bin/time: its status, its wall
// time and its peak resident set, for the benchmarks that report memory.
#pragma once

#include <filesystem>
#include <string>

namespace veyrand {

struct TimedRun {
    int status = -1;     // as system() gives it; 0 when the command succeeded
    double seconds = 0;  // wall time of the whole command
    long peak_kib = -1;  // peak RSS of the command alone; -1 when unknown
};

// Runs command (a shell line) in dir. /usr/bin/time starts it from a small
// process of its own: a child forked from the benchmark would count the
// benchmark's pages until its exec. The figure goes through rss_file.
TimedRun run_timed(const std::filesystem::path& dir, const std::string& command,
                   const std::filesystem::path& rss_file);

}  // namespace veyrand
