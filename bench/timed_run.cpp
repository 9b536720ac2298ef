// One command run under /usr/bin/time, its peak resident set read back.
#include "timed_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace veyrand {

// Times one shell line around system(), then parses the peak that time left in rss_file.
TimedRun run_timed(const std::filesystem::path& dir, const std::string& command,
                   const std::filesystem::path& rss_file)
{
    // Redirections in command apply to time's own stderr too, so -o is what keeps the figure.
    std::string line = "cd '" + dir.string() + "' && /usr/bin/time -f %M -o '" + rss_file.string() +
                       "' " + command;
    TimedRun r;
    auto start = std::chrono::steady_clock::now();
    r.status = std::system(line.c_str());
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (FILE* f = std::fopen(rss_file.c_str(), "r")) {
        // When the command fails, GNU time writes a message line first, so no number parses and
        // the peak is -1.
        if (std::fscanf(f, "%ld", &r.peak_kib) != 1)
            r.peak_kib = -1;
        std::fclose(f);
    }
    return r;
}

}  // namespace veyrand
