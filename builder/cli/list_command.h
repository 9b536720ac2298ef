// list: what an installer's package holds, for people or as JSON, with the
// command's help beside it.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace veyrand::cli {

struct ListArguments {
    std::string installer;
    bool json = false;
};

// Adds list with its options and help to app; what it is given goes to a.
CLI::App* add_list_command(CLI::App& app, ListArguments& a);
int list_command(const ListArguments& a);

}  // namespace veyrand::cli
