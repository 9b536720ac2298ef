// The build manifest: a TOML file that says everything a package can say,
// and can name entries by hand. Paths in it are taken from its directory.
#pragma once

#include <filesystem>

#include "inputs/options.h"

namespace veyrand::inputs {

// Fills options from the manifest at path; throws std::runtime_error with
// the file, the line and what is wrong.
void load_manifest(const std::filesystem::path& path, BuildOptions& options);

// The keys a hand-named entry takes, a line per group of entry types.
std::string describe_entry_keys();

// The first line of a password file, without its line end.
std::string read_password_file(const std::filesystem::path& path);

}  // namespace veyrand::inputs
