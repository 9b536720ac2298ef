// The package's own settings from the options: its notices, description,
// password and flags, refused where the installer cannot hold them.
#pragma once

#include <string>

#include "pack/options.h"
#include "pack/plan_findings.h"
#include "package/package_writer.h"

namespace veyrand {

// An error on name when the messages, with what was added to them, take
// more than the installer's message pool holds.
void check_message_pool(const PackageDefinition& definition, const std::string& name,
                        const std::string& added, Diagnostics& diagnostics);

void take_settings(const BuildOptions& options, PackageDefinition& definition,
                   Diagnostics& diagnostics);

}  // namespace veyrand
