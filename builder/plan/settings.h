// The package's own settings from the options: its description, password
// and flags (the texts in texts.h), refused where the installer cannot hold them.
#pragma once

#include <string>

#include "inputs/options.h"
#include "report/findings.h"
#include "writer/package_writer.h"

namespace veyrand::plan {

void take_settings(const inputs::BuildOptions& options, writer::PackageDefinition& definition,
                   report::Diagnostics& diagnostics);

}  // namespace veyrand::plan
