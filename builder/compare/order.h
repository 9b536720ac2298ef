// The order the installer carries out the entries of the trees in.
#pragma once

#include <vector>

#include "compare/wanted_entries.h"

namespace veyrand::compare {

// The entries of the trees, each group as the comparison found it.
struct TreeEntries {
    std::vector<Wanted> deletes;
    std::vector<Wanted> removed_dirs;
    std::vector<Wanted> made_dirs;
    std::vector<Wanted> moves;  // each move, then the delete of its old name where it has one
    std::vector<Wanted> files;  // updates and adds
    std::vector<Wanted> removed_after_moves;  // directories a file moves out of
};

// Files deleted before the directories that held them, which go deepest
// first; directories made before what goes into them; a moved file's
// update before the delete of its old name, which follows it in moves.
// Moves read names no other entry of the trees works on, so they need only
// the directories made before them and those they leave removed after
// them. Updates and adds work on names of their own, so among them the
// order is the packer's.
std::vector<Wanted> in_order(TreeEntries entries);

}  // namespace veyrand::compare
