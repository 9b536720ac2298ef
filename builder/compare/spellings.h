// Names that differ only in letter case are one name to the installer, on
// MS-DOS and under the host's rules alike: the old trees are compared with
// the new one under one spelling of each name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "inputs/tree.h"

namespace veyrand::compare {

// One old tree's listing under the shared spellings, with the tree's own
// spelling of each name that differs: the name its file is read by, and
// the installed name an entry identifies.
struct RespelledTree {
    inputs::TreeListing items;
    std::map<std::string, std::string> own;  // shared spelling -> this tree's
};

// Each old tree (latest first) under the new tree's spelling of every name
// it holds as the same kind, file or directory; a name the new tree lacks
// keeps the spelling of the latest old tree that holds it.
std::vector<RespelledTree> respell_old_trees(const inputs::TreeListing& news,
                                             const std::vector<const inputs::ScannedTree*>& olds);

// The tree's own spelling of a name of its respelled listing.
const std::string& own_spelling(const RespelledTree& tree, const std::string& name);

}  // namespace veyrand::compare
