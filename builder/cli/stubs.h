// Where the builder finds the installer stubs it appends packages to.
#pragma once

#include <filesystem>
#include <string>

namespace veyrand::cli {

// The stub file called name for a builder whose executable lies in
// own_directory: installed, the stubs lie in ../lib/veyrand beside it; in
// the build tree, in the same folder. The first of the two that holds the
// file; the build tree's when neither does, so the error says to build it.
std::filesystem::path find_stub(const std::filesystem::path& own_directory,
                                const std::string& name);

}  // namespace veyrand::cli
