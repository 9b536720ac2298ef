// The package's own settings from the options: its description, password
// and flags (the texts in plan_texts.h), refused where the installer cannot hold them.
#pragma once

#include <string>

#include "pack/options.h"
#include "pack/plan_findings.h"
#include "package/package_writer.h"

namespace veyrand {

void take_settings(const BuildOptions& options, PackageDefinition& definition,
                   Diagnostics& diagnostics);

}  // namespace veyrand
