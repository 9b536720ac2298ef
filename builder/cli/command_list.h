// The commands of veyrand-pack, in the order the help lists them: the one
// list the program's help, the check of the first word and the manual
// page's sections come from.
#pragma once

#include <string>

namespace veyrand::cli {

struct CommandLine {
    const char* name;
    const char* synopsis;  // after the program's name
    const char* summary;
};

const CommandLine& command_named(const std::string& name);
bool is_command(const std::string& word);

// The program's own help: the commands and the stubs.
std::string program_description();

}  // namespace veyrand::cli
