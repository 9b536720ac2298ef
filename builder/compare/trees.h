// Scanning the trees a package is made from: what each refuses, names that
// differ only in letter case, and every name of them a backup must not take.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "inputs/options.h"
#include "inputs/tree.h"
#include "report/findings.h"
#include "report/summary.h"

namespace veyrand::compare {

struct ScannedTrees {
    inputs::ScannedTree old_tree;  // the last old version
    inputs::ScannedTree new_tree;
    std::vector<inputs::ScannedTree> earlier;  // the old versions before the last, oldest first
};

// Scans every tree the options name; tree_names gets the folded DOS name
// of each of their files and directories, with where it stands.
ScannedTrees scan_trees(const inputs::BuildOptions& options,
                        std::map<std::string, std::string>& tree_names,
                        report::BuildSummary& summary, report::Diagnostics& diagnostics);

}  // namespace veyrand::compare
