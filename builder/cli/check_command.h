// check: which version of each file of a package a directory holds, with
// the command's help beside it.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace veyrand::cli {

struct CheckArguments {
    std::string installer;
    std::string directory;  // empty: the current one
    bool quiet = false;
    bool accept_outside = false;
};

// Adds check with its options and help to app; what it is given goes to a.
CLI::App* add_check_command(CLI::App& app, CheckArguments& a);
int check_command(const CheckArguments& a);

}  // namespace veyrand::cli
