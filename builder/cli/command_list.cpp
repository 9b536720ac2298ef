#include "cli/command_list.h"

#include <cstring>
#include <stdexcept>

#include "inputs/stub_list.h"

namespace veyrand::cli {

namespace {

const CommandLine COMMANDS[] = {
    {"build", "build OLD_DIR... NEW_DIR -o INSTALLER",
     "make an installer that turns any OLD_DIR into NEW_DIR"},
    {"list", "list INSTALLER [--json]", "show the package an installer carries"},
    {"check", "check INSTALLER [DIR]", "say which version of each file DIR holds"},
    {"try", "try INSTALLER OLD_DIR [NEW_DIR]", "run it on a copy of OLD_DIR; compare with NEW_DIR"},
};

}  // namespace

const CommandLine& command_named(const std::string& name)
{
    for (const CommandLine& c : COMMANDS)
        if (name == c.name)
            return c;
    throw std::logic_error("no command " + name);
}

bool is_command(const std::string& word)
{
    for (const CommandLine& c : COMMANDS)
        if (word == c.name)
            return true;
    return false;
}

std::string program_description()
{
    constexpr size_t COLUMN = 39;
    std::string out =
        "Builds self-contained update installers and shows what they hold.\n\ncommands:\n";
    // A summary that would not fit the 79 columns beside its synopsis goes
    // on the line below it.
    constexpr size_t WIDTH = 79, BELOW = 6;
    for (const CommandLine& c : COMMANDS) {
        std::string line = std::string("  ") + c.synopsis;
        if (line.size() < COLUMN && COLUMN + std::strlen(c.summary) <= WIDTH)
            line += std::string(COLUMN - line.size(), ' ');
        else
            line += "\n" + std::string(BELOW, ' ');
        out += line + c.summary + "\n";
    }
    out += "\nstubs (build --stub NAME; list and check name the stub of an installer):\n";
    for (const inputs::Stub& s : inputs::stubs()) {
        std::string line = std::string("  ") + s.name;
        out += line + std::string(COLUMN - line.size(), ' ') + s.platform +
               (&s == &inputs::default_stub() ? " (the default)" : "") + "\n";
    }
    return out + "\n'veyrand-pack COMMAND --help' tells more about each command.\n";
}

}  // namespace veyrand::cli
