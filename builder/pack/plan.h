// From two trees and the options to a package: the entries in an order the
// installer can carry out, the checks that refuse what it cannot, and every
// delta replayed against its old file before it is packed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pack/options.h"
#include "pack/tree.h"
#include "package/package_writer.h"

namespace veyrand {

enum class Severity {
    error,    // nothing is written
    warning,  // the package is still built
    note,     // how to choose, after the findings it explains
};

struct Finding {
    Severity severity = Severity::error;
    std::string name;  // the file or option concerned
    std::string text;
};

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

struct Plan {
    std::vector<Finding> findings;
    PackageDefinition definition;
    BuildSummary summary;
    bool ok() const;
};

// Compares the trees (when old_dir and new_dir are set), adds the hand
// entries and makes the package's contents. With any error finding, definition
// is not to be used.
Plan plan_package(const BuildOptions& options, const Progress& progress = {});

// True when name is a valid MS-DOS 8.3 name (one part of a path).
bool is_dos_name(const std::string& part);

// A glob over names with '/' between parts: '*' within a part, '**' across
// parts, '?' one character, '[...]' a class; letter case is ignored, as the
// installer's names ignore it.
bool glob_match(const std::string& pattern, const std::string& name);

}  // namespace veyrand
