// Where an installer may be written: never over what the build reads, never
// inside the trees it compares, never over an existing file unless asked.
#pragma once

#include <filesystem>

#include "inputs/options.h"

namespace veyrand::cli {

// Throws a Refusal saying why options.output may not be written, before
// anything is read. stub is the program the package is appended to; force
// allows an existing ordinary file to be replaced.
void check_output_place(const inputs::BuildOptions& options, const std::filesystem::path& stub,
                        bool force);

// Throws a Refusal saying why the update's rollback may not be written
// where options.rollback names: the same places as the update itself, and
// never the update's own file under another name.
void check_rollback_place(const inputs::BuildOptions& update, const std::filesystem::path& stub,
                          bool force);

}  // namespace veyrand::cli
