// The entries the trees ask for: the old versions against the new one, in
// the order the installer carries them out.
#pragma once

#include "compare/wanted_entries.h"
#include "inputs/options.h"
#include "report/findings.h"
#include "report/summary.h"

namespace veyrand::compare {

// Scans and compares the trees of the options; tables gets the entries
// and every name of the trees.
void compare_trees(const inputs::BuildOptions& options, PlanTables& tables,
                   report::BuildSummary& summary, report::Diagnostics& diagnostics);

}  // namespace veyrand::compare
