// Making the package's records from the wanted entries: the data of each
// add, the checked and replayed stream of each update.
#pragma once

#include <filesystem>
#include <vector>

#include "compare/wanted_entries.h"
#include "report/findings.h"
#include "report/summary.h"
#include "writer/package_writer.h"

namespace veyrand::plan {

// Appends the records of every wanted entry, in order, to definition. An
// entry whose files cannot go into a package is refused by its label.
// old_dir is the last old tree, whose unchanged files make no entry.
void make_entries(const std::vector<compare::Wanted>& wanted, const std::filesystem::path& old_dir,
                  const report::Progress& progress, writer::PackageDefinition& definition,
                  report::BuildSummary& summary, report::Diagnostics& diagnostics);

}  // namespace veyrand::plan
