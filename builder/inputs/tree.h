// One version of an application as the builder sees it: every directory
// and ordinary file below a root, by relative name, with file dates as the
// installer stamps them.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_time.h"
#include "system/local_system.h"

namespace veyrand::inputs {

struct TreeItem {
    bool directory = false;
    uint64_t size = 0;
    uint16_t dos_time = 0;  // packed DOS time of the last change, local time
    uint16_t dos_date = 0;  // packed DOS date
};

// Relative names with '/' between the parts, in byte order.
using TreeListing = std::map<std::string, TreeItem>;

struct TreeProblem {
    std::string name;  // relative to the root
    std::string what;
    bool link = false;  // a symbolic link, which the publisher may choose to take
};

struct ScannedTree {
    std::filesystem::path root;
    TreeListing items;
    std::vector<TreeProblem> refused;  // links, special files, unreadable entries
    std::vector<std::string>
        excluded;  // left out by the rules; a directory stands for all below it
    std::vector<std::string> followed;  // symbolic links listed as what they point to
    // Files dated outside the years a DOS date holds, whose listed date is
    // the nearest one it does.
    std::vector<std::string> undatable;
};

// What the publisher chose for a tree's awkward names.
struct ScanRules {
    // A symbolic link stands for the file or directory it points to; else
    // it is refused.
    bool follow_symlinks = false;
    // Relative names ('/' between parts) to leave out, with all below them.
    std::function<bool(const std::string&)> excluded;
};

// Lists root; what cannot go into a package is named in refused, never
// passed over silently.
ScannedTree scan_tree(const std::filesystem::path& root, const ScanRules& rules = {});

// The packed DOS time and date of a time, by the host layer's own rule
// (local time; before 1980 gives 1980-01-01 00:00:00, after 2107 the last
// moment of 2107 DOS holds), so the builder's file times are the ones the
// installer lists.
using host::dos_time_of;

// Why dir cannot be taken for a tree: "does not exist" or "is not a
// directory"; nullopt when it is a directory.
std::optional<std::string> directory_problem(const std::filesystem::path& dir);

// "dir/name" as the installer writes it: "dir\name".
std::string dos_name(const std::string& relative);

// Whether name stands in the listing as a directory, or as a file.
bool is_dir(const TreeListing& tree, const std::string& name);
bool is_file(const TreeListing& tree, const std::string& name);

}  // namespace veyrand::inputs
