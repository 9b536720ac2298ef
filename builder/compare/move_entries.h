// Moves between the last old tree and the new one: which files may move,
// and each chosen move as an update from the old name with the delete of
// that name after it.
#pragma once

#include <vector>

#include "compare/wanted_entries.h"
#include "inputs/options.h"
#include "inputs/tree.h"

namespace veyrand::compare {

// Without a backup the old name goes by a delete entry after its move.
// Unless every file is checked first, that delete would take a customised
// file the move refused, and leave no new file for it either: such files
// go as a delete and an add, which at least adds.
bool may_make_moves(const inputs::BuildOptions& options);

// Files only in the old tree paired with files only in the new tree whose
// content they share, each pair an update entry from the old name to the
// new. A pair only where no other entry of the trees works on either name.
std::vector<Wanted> find_moves(const inputs::BuildOptions& options, const inputs::TreeListing& olds,
                               const inputs::TreeListing& news);

}  // namespace veyrand::compare
