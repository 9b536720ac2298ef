// The manifest's hand-named entries as wanted entries, after those of the
// trees.
#pragma once

#include <vector>

#include "compare/wanted_entries.h"
#include "inputs/options.h"
#include "report/findings.h"

namespace veyrand::plan {

// Appends an entry for each hand entry; a named file that is not an
// ordinary file is refused.
void add_hand_entries(const std::vector<inputs::HandEntry>& hand_entries,
                      std::vector<compare::Wanted>& wanted, report::Diagnostics& diagnostics);

}  // namespace veyrand::plan
