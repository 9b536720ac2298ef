// From two trees and the options to a package: the entries in an order the
// installer can carry out, the checks that refuse what it cannot, and every
// delta replayed against its old file before it is packed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "package/package_writer.h"
#include "pack/options.h"
#include "pack/tree.h"

namespace veyrand {

struct Finding {
    bool error = false;             // false: a warning, the package is still built
    std::string name;               // the file or option concerned
    std::string text;
};

struct BuildSummary {
    int made_dirs = 0;
    int removed_dirs = 0;
    int added = 0;
    int deleted = 0;
    int updated = 0;
    int sent_whole = 0;             // changed files sent as additions
    uint64_t bytes_in = 0;          // bytes of the new versions of added and changed files
    uint64_t delta_bytes = 0;       // bytes of all delta streams
};

// Called once per file examined, with the count done and the total.
using Progress = std::function<void(size_t done, size_t total, const std::string& name)>;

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
// parts, '?' one character.
bool glob_match(const std::string& pattern, const std::string& name);

}  // namespace veyrand
