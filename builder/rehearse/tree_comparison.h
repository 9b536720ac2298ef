// The tree a rehearsal leaves compared with the version it should equal,
// name by name as DOS tells names apart, by bytes and by DOS file times,
// under the build's filters; every difference named.
#pragma once

#include <filesystem>

#include "rehearse/try.h"

namespace veyrand::rehearse {

// Says whether result equals new_dir, naming each difference; true when it
// does. old_dir is the tree the run was given a copy of: a file the same in
// both versions keeps its installed date. times_kept is false where the
// machine does not set file times, which are then not compared.
bool report_comparison(const std::filesystem::path& result, bool times_kept,
                       const std::filesystem::path& new_dir, const std::filesystem::path& old_dir,
                       const TryOptions& o);

}  // namespace veyrand::rehearse
