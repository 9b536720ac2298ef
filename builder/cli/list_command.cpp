#include "cli/list_command.h"

#include <filesystem>
#include <iostream>

#include "cli/command.h"
#include "cli/command_list.h"
#include "inspect/list.h"

namespace veyrand::cli {

namespace fs = std::filesystem;

namespace {

const char* const LIST_DESCRIPTION =
    "Shows the package an installer carries: its stub and the system that runs it,\n"
    "its title and notices, flags, description (never the password), whether its\n"
    "integrity record holds, and every entry with its type, names, sizes, checksums,\n"
    "date and data size, under this tool's version line (an installer does not record\n"
    "the version of the builder that made it). Names are shown in UTF-8 as the\n"
    "installer writes them: code page 437 under the MS-DOS stub, the host's own bytes\n"
    "under the Linux and Windows stubs. A signed Windows installer is read without\n"
    "its signature. Entries whose names reach outside the directory the installer\n"
    "runs in are told first. --json prints the same for scripts, its texts (code\n"
    "page 437 in the package) converted to UTF-8 as well.\n"
    "Exit status: 0, or 2 when INSTALLER holds no readable package or is damaged (it\n"
    "differs from its integrity record, which covers the package and, in an installer\n"
    "this tool wrote, the stub too).\n";

}  // namespace

CLI::App* add_list_command(CLI::App& app, ListArguments& a)
{
    CLI::App* list = app.add_subcommand("list", command_named("list").summary)->group("");
    describe_command(*list, PROGRAM, "veyrand-pack list INSTALLER [--json]");
    list->description(LIST_DESCRIPTION);
    list->add_option("INSTALLER", a.installer, "the installer to read")->required();
    list->add_flag("--json", a.json, "print JSON for scripts");
    return list;
}

int list_command(const ListArguments& a)
{
    inspect::PackageView view = inspect::read_package(fs::absolute(a.installer));
    std::cout << (a.json ? describe_json(view, a.installer) : describe_text(view, a.installer));
    return EXIT_OK;
}

}  // namespace veyrand::cli
