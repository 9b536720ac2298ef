// The entries the trees ask for: the old versions against the new one, in
// the order the installer carries them out.
#pragma once

#include "compare/wanted_entries.h"
#include "inputs/options.h"
#include "report/findings.h"
#include "report/summary.h"

namespace veyrand {

// Scans and compares the trees of the options; tables gets the entries
// and every name of the trees.
void compare_trees(const BuildOptions& options, PlanTables& tables, BuildSummary& summary,
                   Diagnostics& diagnostics);

}  // namespace veyrand
