// From two trees and the options to a package: the entries in an order the
// installer can carry out, the checks that refuse what it cannot, and every
// delta replayed against its old file before it is packed.
#pragma once

#include <vector>

#include "inputs/options.h"
#include "report/findings.h"
#include "report/summary.h"
#include "writer/package_writer.h"

namespace veyrand::plan {

struct Plan {
    std::vector<report::Finding> findings;
    writer::PackageDefinition definition;
    report::BuildSummary summary;
    bool ok() const;
};

// Compares the trees (when old_dir and new_dir are set), adds the hand
// entries and makes the package's contents. With any error finding, definition
// is not to be used.
Plan plan_package(const inputs::BuildOptions& options, const report::Progress& progress = {});

}  // namespace veyrand::plan
