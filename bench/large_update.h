// A large update for the figures: an installed file of any size and the
// update entry that rebuilds it with one KiB in its middle changed, the
// rest copied from the installed file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "writer/package_writer.h"

namespace veyrand::bench {

// Writes the old version, size bytes, to file and returns the entry that
// updates it in place under its own name, keeping it under backup when
// that is not empty.
writer::PackageEntry large_update(uint64_t size, const std::filesystem::path& file,
                                  const std::string& backup = "");
// Whether file holds the version of size bytes that large_update makes
// old, or new.
bool holds_old_version(const std::filesystem::path& file, uint64_t size);
bool holds_new_version(const std::filesystem::path& file, uint64_t size);

}  // namespace veyrand::bench
