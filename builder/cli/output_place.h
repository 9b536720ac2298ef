// Where an installer may be written: never over what the build reads, never
// inside the trees it compares, never over an existing file unless asked.
#pragma once

#include <filesystem>
#include <string>

#include "inputs/options.h"

namespace veyrand::cli {

// Why options.output may not be written, or empty when it may. stub is
// the program the package is appended to; force allows an existing
// ordinary file to be replaced.
std::string output_refusal(const inputs::BuildOptions& options, const std::filesystem::path& stub,
                           bool force);

// Why the update's rollback may not be written where options.rollback
// names, or empty when it may: the same places as the update itself, and
// never the update's own file under another name.
std::string rollback_output_refusal(const inputs::BuildOptions& update,
                                    const std::filesystem::path& stub, bool force);

}  // namespace veyrand::cli
