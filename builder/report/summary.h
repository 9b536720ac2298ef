// What a plan tells the publisher of its work: the counts of the summary,
// and the progress through the files as it examines them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace veyrand::report {

struct BuildSummary {
    int made_dirs = 0;
    int removed_dirs = 0;
    int added = 0;
    int deleted = 0;
    int updated = 0;           // changed files sent as delta streams
    int sent_whole = 0;        // changed files sent whole (a delta was no smaller, or asked for)
    int moved = 0;             // files moved or renamed, sent as delta streams from the old name
    size_t alternatives = 0;   // streams from other old versions, beside updates' own
    uint64_t bytes_in = 0;     // bytes of the new versions of added and changed files
    uint64_t delta_bytes = 0;  // bytes of all delta streams
    size_t excluded = 0;       // names left out by the exclude patterns, in both trees
    size_t followed = 0;       // symbolic links taken as what they point to
};

// Called as the files are examined, with the bytes of new versions done
// and their total, and the file being worked on; within a large file it is
// called again as the work moves on.
using Progress = std::function<void(uint64_t done, uint64_t total, const std::string& name)>;

}  // namespace veyrand::report
