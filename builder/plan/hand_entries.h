// The manifest's hand-named entries as wanted entries, after those of the
// trees.
#pragma once

#include <vector>

#include "compare/wanted_entries.h"
#include "inputs/options.h"
#include "report/findings.h"

namespace veyrand {

// Appends an entry for each hand entry; a named file that is not an
// ordinary file is refused.
void add_hand_entries(const std::vector<HandEntry>& hand_entries, std::vector<Wanted>& wanted,
                      Diagnostics& diagnostics);

}  // namespace veyrand
