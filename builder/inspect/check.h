// Which version of each file of a package a directory holds, found and told
// apart by the installer's own search and identification.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veyrand::inspect {

struct CheckReport {
    std::string text;        // one line per update and add entry
    bool all_usable = true;  // no entry would fail for a missing or wrong file, or its placement
    // What the run does to files it does not know, said before it runs:
    // "NAME will be replaced by the backup" for each file standing under a
    // backup name that an update or an add would delete (a file of the
    // user's there is lost), each file of neither version that an add
    // replaces, each file that a delete removes whose content is not the one
    // the package knows, and which file an update takes where two spellings
    // of its name both stand.
    std::vector<std::string> replaced_files;
    // Every entry finds its work done: each file of the new version, no
    // file or directory left that an entry removes, each directory made.
    // A run changes nothing, though its summary counts those entries.
    bool nothing_to_do = true;
    // The warning of entries whose names reach outside the directory, to
    // be said before anything else; empty when none does.
    std::string outside;
};

// What check and try say of a tree that already holds the update.
extern const char* const NOTHING_TO_DO;

// Reads the package of installer and looks for its files in dir, the way
// the installer does when run there. Changes nothing. Throws
// std::runtime_error when installer holds no readable package.
CheckReport check_installed(const std::filesystem::path& installer,
                            const std::filesystem::path& dir);

}  // namespace veyrand::inspect
