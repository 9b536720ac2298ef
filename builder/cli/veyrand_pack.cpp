// veyrand-pack: builds an installer that brings any of the old versions of
// an application to the new one, and lists, checks and tries what an
// installer holds. main only dispatches: each command, with its options and
// its help, is a file of its own (build_command.cpp, list_command.cpp,
// check_command.cpp, try_command.cpp). Each command throws what stops it
// (report/refusal.h), and main tells it.
#include <exception>
#include <iostream>
#include <string>

#include "cli/build_command.h"
#include "cli/check_command.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/command_list.h"
#include "cli/list_command.h"
#include "cli/try_command.h"

using namespace veyrand::cli;

int main(int argc, char** argv)
{
    CLI::App app(program_description(), PROGRAM);
    describe_command(app, PROGRAM, "veyrand-pack COMMAND ...");
    app.require_subcommand(1);

    BuildArguments build_args;
    CLI::App* build = add_build_command(app, build_args);
    ListArguments list_args;
    CLI::App* list = add_list_command(app, list_args);
    CheckArguments check_args;
    add_check_command(app, check_args);
    TryArguments try_args;
    CLI::App* rehearse = add_try_command(app, try_args);

    std::string first = argc > 1 ? argv[1] : "";
    if (first == "help") {
        std::cout << app.help();
        return EXIT_OK;
    }
    if (argc < 2 || (first[0] != '-' && !is_command(first))) {
        if (argc >= 2)
            std::cerr << PROGRAM << ": error: unknown command \"" << first << "\"\n\n";
        std::cerr << app.help();
        return EXIT_USAGE;
    }
    // An option before any command is one of the program's own or unknown;
    // CLI11 would only say that a command is missing.
    if (first[0] == '-' && first != "-h" && first != "--help" && first != "--version")
        return usage_error(PROGRAM, "unknown option " + first);
    int parsed = parse_command_line(app, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    std::string command = std::string(PROGRAM) + " " + app.get_subcommands().front()->get_name();
    try {
        if (build->parsed())
            return build_command(*build, build_args);
        if (list->parsed())
            return read_whole(list_command(list_args));
        if (rehearse->parsed())
            return read_whole(try_command(try_args));
        return read_whole(check_command(check_args));
    } catch (const UsageError& e) {
        return usage_error(command, e.what());
    } catch (const std::exception& e) {
        // A Refusal, or a fault the system gave (a file that cannot be
        // written, memory), told the same way: the one place a command's
        // error ends it.
        std::cerr << PROGRAM << ": error: " << e.what() << "\n";
        return EXIT_BAD;
    }
}
