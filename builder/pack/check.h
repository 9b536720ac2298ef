// Which version of each file of a package a directory holds, found and told
// apart by the installer's own search and identification.
#pragma once

#include <filesystem>
#include <string>

namespace veyrand {

struct CheckReport {
    std::string text;        // one line per update and add entry
    bool all_usable = true;  // no update entry would fail for a missing or wrong file
};

// Reads the package of installer and looks for its files in dir, the way
// the installer does when run there. Changes nothing. Throws
// std::runtime_error when installer holds no readable package.
CheckReport check_installed(const std::filesystem::path& installer,
                            const std::filesystem::path& dir);

}  // namespace veyrand
