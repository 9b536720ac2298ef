/*
 * Reports how an installer would fare in a directory and turns the answer into an exit status.
 * add_check_command binds the arguments and flags to a CheckArguments, which must outlive the
 * parse. check_command then validates the directory, leaves the comparison to
 * inspect::check_installed and prints the texts of its report.
 */
#include "cli/check_command.h"

#include <filesystem>
#include <iostream>

#include "cli/command.h"
#include "cli/command_list.h"
#include "inputs/tree.h"
#include "inspect/check.h"

namespace veyrand::cli {

namespace fs = std::filesystem;

namespace {

const char* const CHECK_DESCRIPTION =
    "Names the system the installer is for, then says for each update and add entry\n"
    "which version of its file DIR (default: the current directory) holds: old, new,\n"
    "neither or missing, found the way the installer finds it (a file a cut-off run\n"
    "left aside or under its backup name among them), and whether the new file could\n"
    "take its name there (a directory standing under it could not be replaced). A\n"
    "file under a backup name, which the update deletes to make the backup, is named:\n"
    "\"FILE.BAK will be replaced by the backup\". A directory that already holds the\n"
    "update is said to (\"Nothing to do\"). Changes nothing. Entries whose names\n"
    "reach outside DIR (a \"..\" that climbs out, a name from the drive's root or\n"
    "naming a drive) are told first.\n"
    "Exit status: 0 when no entry would fail, 1 when some would, 2 on bad usage or\n"
    "input (a damaged installer among them), 3 when entries reach outside DIR\n"
    "(unless --accept-outside).\n";

}  // namespace

CLI::App* add_check_command(CLI::App& app, CheckArguments& a)
{
    CLI::App* check = app.add_subcommand("check", command_named("check").summary)->group("");
    describe_command(*check, PROGRAM, "veyrand-pack check INSTALLER [DIR]");
    check->description(CHECK_DESCRIPTION);
    check->add_option("INSTALLER", a.installer, "the installer to read")->required();
    check->add_option("DIR", a.directory, "the directory to look in (default: the current one)");
    check->add_flag("-q,--quiet", a.quiet, "print nothing; the status tells");
    check->add_flag("--accept-outside", a.accept_outside,
                    "entries that reach outside DIR are told but do not end the check with "
                    "status 3");
    return check;
}

// An installer whose entries reach outside the directory ends check with a
// status of its own, unless the caller accepts them.
constexpr int EXIT_OUTSIDE = 3;

int check_command(const CheckArguments& a)
{
    // An empty argument means none was given, and the current directory stands in for it.
    fs::path dir = a.directory.empty() ? fs::current_path() : fs::path(a.directory);
    // Tested first, so that an unusable directory counts as bad usage and is not reported as files
    // missing from it.
    if (std::optional<std::string> problem = inputs::directory_problem(dir))
        throw UsageError(dir.string() + " " + *problem);
    inspect::CheckReport report = inspect::check_installed(fs::absolute(a.installer), dir);
    // Entries reaching outside are printed ahead of the rest. quiet drops the text alone; the
    // status below is the same.
    if (!a.quiet)
        std::cout << report.outside << report.text
                  << (report.nothing_to_do ? inspect::NOTHING_TO_DO : "");
    // Takes precedence over the status for failing entries: with both an outside entry and an
    // unusable file the result is 3, and with --accept-outside it is 1. Nothing is skipped on this
    // path, as the whole report has been printed by now.
    if (!report.outside.empty() && !a.accept_outside)
        return EXIT_OUTSIDE;
    return report.all_usable ? EXIT_OK : 1;
}

}  // namespace veyrand::cli
