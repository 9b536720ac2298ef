// A rehearsal of an installer: run on a scratch copy of the old version as
// a user would run it (an MS-DOS installer on FreeDOS or under DOSBox), its
// console shown, and the tree it leaves compared with the new version.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rehearse/dos_machine.h"

namespace veyrand::rehearse {

struct TryOptions {
    std::filesystem::path installer;
    std::filesystem::path old_dir;                 // copied; never changed
    std::optional<std::filesystem::path> new_dir;  // what the result should equal
    // What is typed at the installer's prompts: this file on its standard
    // input. Without it a host installer reads our own standard input and an
    // MS-DOS one reads an empty file.
    std::optional<std::filesystem::path> input;
    // Where the updated copy is left (a new or empty directory); removed
    // with the rest of the scratch space without it.
    std::optional<std::filesystem::path> keep;
    // The DOS an MS-DOS installer runs on; without it FreeDOS where QEMU
    // and the boot floppy are at hand, else DOSBox.
    std::optional<rehearse::Machine> dos;
    // The FreeDOS boot floppy, instead of the one installed with the tool.
    std::optional<std::filesystem::path> freedos_image;
    // The update's rollback, run where the update left its copy; the result
    // must then equal old_dir.
    std::optional<std::filesystem::path> rollback;
    // The build's filters: names left out of the comparison as the build
    // left them out of both trees, and symbolic links compared as what
    // they point to, as the build took them.
    std::vector<std::string> exclude_patterns;
    bool follow_symlinks = false;
    // A host installer with entries that reach outside the directory it
    // runs in is run all the same: on this machine they change files
    // outside the scratch copy.
    bool accept_outside = false;
};

// Exit status of the rehearsal.
// status 0 and, given new_dir, the same tree (and, given a rollback, its
// status 0 too and old_dir again)
constexpr int TRY_PASSED = 0;
constexpr int TRY_DIFFERS = 1;  // it ran, but with another status or another tree
constexpr int TRY_NOT_RUN = 2;  // bad input, or the installer could not be run

// Runs the rehearsal, writing what it shows to standard output and its
// refusals to standard error.
int try_installer(const TryOptions& options);

}  // namespace veyrand::rehearse
