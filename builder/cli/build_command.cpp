/*
 * Turns a command line, with a manifest under it, into an installer on disk and, when asked, a
 * second one that rolls it back. The option functions fill one BuildArguments, which build_options
 * merges with the manifest into BuildOptions. build_command then checks the stub and the output
 * place, asks for the password, plans, reports the findings, writes both installers as pending
 * files and only then puts them in place. That order matters: a refusal before the last step
 * leaves the output names as they were. Bad usage and refusals leave as exceptions, so a normal
 * return means success.
 */
#include "cli/build_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

#include "cli/command.h"
#include "cli/command_list.h"
#include "cli/output_place.h"
#include "cli/stubs.h"
#include "inputs/manifest.h"
#include "inputs/message_names.h"
#include "inputs/stub_list.h"
#include "names/shown_name.h"
#include "plan/plan.h"
#include "report/refusal.h"
#include "rollback/rollback.h"
#include "system/local_system.h"
#include "system/mapped_file.h"
#include "writer/installer_file.h"

namespace veyrand::cli {

namespace fs = std::filesystem;

namespace {

const char* const BUILD_DESCRIPTION =
    "Compares the trees and writes an installer that, run in a copy of an OLD_DIR,\n"
    "turns it into NEW_DIR: changed files go as delta patches (or whole, where that\n"
    "is smaller), new files and directories are added, removed ones deleted. File\n"
    "dates and times come from NEW_DIR. Every file to be updated is checked before\n"
    "any is changed, unless --no-verify-first. With several OLD_DIRs (oldest first)\n"
    "a tree holding any of them, or files of different ones, is brought to NEW_DIR.\n"
    "Pick the stub for the system the users run the application on: linux-x86-64\n"
    "or linux-arm64 for Linux, windows for 64-bit Windows (a console program; sign\n"
    "it afterwards with signtool or osslsigncode as any Windows program), dos for\n"
    "MS-DOS, FreeDOS and DOSBox.";

// text broken at spaces into lines of at most 79 columns, each after indent.
std::string wrapped(const std::string& text, const std::string& indent)
{
    // Words gather in line until the next would pass column 79, counting the indent and the
    // joining space. With an indent of 4, a line of 70 characters still takes a word of 4 (4 + 70
    // + 1 + 4 = 79), while a word of 5 starts a new line.
    std::string out, line;
    size_t from = 0;
    while (from < text.size()) {
        size_t space = text.find(' ', from);
        // When no space is left, space is npos, and substr with that length takes the rest of the
        // text as the last word.
        std::string word = text.substr(from, space == std::string::npos ? space : space - from);
        from = space == std::string::npos ? text.size() : space + 1;
        // The test for an empty line lets a word wider than the whole line through uncut, on a
        // line of its own, instead of emitting an empty line before it.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > 79) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The loop flushes a line only when another word pushes it out, so the last one is still held
    // here. Empty text gives an empty string, without even a line end.
    return line.empty() ? out : out + indent + line + "\n";
}

// Put together at run time, unlike the description, because the lists of setting keys, entry keys
// and message names come from the inputs code and so follow it when a key is added there.
std::string build_footer()
{
    return "The manifest (TOML; paths in it are taken from its directory) takes every\n"
           "setting above, each under its flag's name without the dashes and a \"no-\",\n"
           "'_' for '-' (--no-moves is moves = false), and the trees and tables:\n"
           "  old = \"v1\" (or [\"v1\", \"v2\"], oldest first)  new = \"v2\"\n" +
           inputs::describe_setting_keys("  ") +
           "  [[keep]]   file = \"PROG.EXE\"  old_offset = 64  new_offset = 72  length = 16\n"
           "  [[entry]]  type = \"add\"  new_name = \"README.TXT\"  new_file = \"doc/readme\"\n"
           "  An [[entry]]'s keys by its type (keep = {old_offset, new_offset, length}):\n" +
           inputs::describe_entry_keys() +
           "  [messages]  verifying = \"Checking \"\n"
           "  The texts are UTF-8 of characters code page 437 holds; a message's words go\n"
           "  between its own line ends. [messages] takes:\n" +
           wrapped(inputs::message_names(), "    ") +
           "  Hand-named entries come after those of the trees. Options on the command line\n"
           "  win over the manifest.\n"
           "\n"
           "GLOBs match names relative to the tree with '/' between parts, letter case\n"
           "ignored: '*' and '?' within a part, '[...]' a class, '**' any number of parts.\n"
           "A password is never taken from the command line, where other users could see\n"
           "it. The installer is written only outside both trees, never over the stub or\n"
           "another input, and over an existing file only with --force.\n"
           "Exit status: 0 when written, 2 when refused (with the reasons).\n";
}

std::string ask_password()
{
    std::optional<std::vector<std::string>> typed = system::read_hidden_lines(
        {"Password for the installer: ", "Once more: "});
    // No value means there was no terminal to ask at. That is a usage error here, not an empty
    // password, which would otherwise go into the installer unnoticed.
    if (!typed)
        throw UsageError("--ask-password needs a terminal; use --password-file FILE instead");
    if ((*typed)[0] != (*typed)[1])
        throw UsageError("the two passwords differ; nothing was written");
    return (*typed)[0];
}

// Each unit is kept up to 10 of the next, so small sizes keep their digits: 10239 gives "10239 B",
// 10240 gives "10.0 KiB" and 10485760 gives "10.0 MiB".
std::string with_unit(uint64_t bytes)
{
    // Room enough for the largest value: 2^64 - 1 bytes prints as "17592186044416.0 MiB", 20
    // characters and the ending null.
    char buf[32];
    if (bytes < 10 * 1024)
        std::snprintf(buf, sizeof buf, "%llu B", (unsigned long long)bytes);
    else if (bytes < 10 * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KiB", bytes / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / (1024.0 * 1024.0));
    return buf;
}

// The bar counts the bytes of the new versions, so it moves with the work
// however the sizes are spread over the files.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    // Clears the bar also when planning throws, so that the error message starts on an empty line.
    ~ProgressBar() { clear(); }
    void operator()(uint64_t done, uint64_t total, const std::string& name)
    {
        // A total of zero would divide by zero below, so there is no bar for it.
        if (!enabled_ || total == 0)
            return;
        auto now = std::chrono::steady_clock::now();
        // Redraws at most ten times a second, since calls may come far faster than a terminal is
        // worth writing to. The call with done equal to total is let through whatever the time, so
        // the full bar is drawn.
        if (done != total && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        constexpr uint64_t WIDTH = 30;
        // Whole-number division rounds down: 50 of 200 gives 50 * 30 / 200 = 7 marks and 23 dots.
        // done must not exceed total, or WIDTH - filled below would wrap round to a huge length.
        uint64_t filled = done * WIDTH / total;
        // Keeps the end of a long name, where the file's own name stands: 50 characters become
        // "..." and the last 37, 40 in all.
        std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
        shown = names::shown_name(shown);
        // The carriage return and the erase sequence wipe the line first, so a shorter text leaves
        // no tail of the one before.
        std::fprintf(stderr, "\r\033[K[%s%s] %s of %s %s", std::string(filled, '#').c_str(),
                     std::string(WIDTH - filled, '.').c_str(), with_unit(done).c_str(),
                     with_unit(total).c_str(), shown.c_str());
        shown_ = true;
    }
    void clear()
    {
        // Writes the erase sequence only over a bar that was drawn. A disabled bar thus puts no
        // control characters into a redirected error output, and a second call does nothing.
        if (shown_)
            std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// CLI11 keeps references to the members bound here and fills them while parsing, so a must outlive
// the parse and its settings vector must not be resized after this.
void add_build_options(CLI::App& build, BuildArguments& a)
{
    build.add_option("TREES", a.trees,
                     "OLD_DIR... NEW_DIR: the versions the users have, oldest first, then the "
                     "version the installer brings");
    build
        .add_option("--manifest", a.manifest,
                    "a TOML manifest with any of these settings and hand-named entries")
        ->type_name("FILE");
    // a.settings runs parallel to this table: element i holds what was given for setting i. given
    // and take_command_line rely on the same numbering.
    const std::vector<inputs::Setting>& table = inputs::build_settings();
    for (size_t i = 0; i < table.size(); i++) {
        a.settings[i].option = add_setting(build, table[i], a.settings[i]);
        // An empty group name hides an option from CLI11's help while it still parses, so a
        // setting without help text works but is not listed.
        if (*table[i].help == '\0')
            a.settings[i].option->group("");
    }
    // Accepted by the parser only so that build_options can refuse it and name the other ways to
    // give a password, which an "unknown option" error would not do.
    build.add_option("--password", a.password_on_command_line)->group("");
}

const char* const DEFAULT_PASSWORD_PROMPT = "Password:";

// The installer prints no prompt of its own before the password: the
// description is the prompt. Without one it would wait in silence.
void give_password_a_prompt(inputs::BuildOptions& o, bool quiet)
{
    // ask_password counts as well as password, because the password itself is typed only later, in
    // build_command. A description from the manifest or the command line is left as it is.
    if (!(o.password || o.ask_password) || !o.description.empty())
        return;
    o.description = DEFAULT_PASSWORD_PROMPT;
    // quiet silences the warning alone; the description is set either way.
    if (!quiet)
        std::cerr << PROGRAM << ": warning: description: the installer asks for the password "
                  << "with the description as its only prompt, and none is given; it is \""
                  << DEFAULT_PASSWORD_PROMPT << "\" (give --description for another)\n";
}

bool given(const BuildArguments& a, const std::string& flag)
{
    // The setting's distance from the start of the table is its index in a.settings. This holds
    // only while setting_named returns a reference into the table itself, not to a copy.
    return a.settings[size_t(&inputs::setting_named(flag) - inputs::build_settings().data())]
               .option->count() > 0;
}

void take_command_line(const BuildArguments& a, inputs::BuildOptions& o)
{
    const std::vector<inputs::Setting>& table = inputs::build_settings();
    for (size_t i = 0; i < table.size(); i++)
        take_given(table[i], a.settings[i], o);
}

// The manifest first, then whatever the command line gave over it.
inputs::BuildOptions build_options(const CLI::App& build, const BuildArguments& a)
{
    // The count catches a password given as an empty string, which the first test cannot see.
    if (!a.password_on_command_line.empty() || build.get_option("--password")->count() > 0)
        throw UsageError(
            "a password on the command line can be seen by other users; use --password-file FILE "
            "or --ask-password");
    // Looks at the command line alone, so one of these flags may still overrule a value from the
    // manifest.
    if (given(a, "--verify-first") && given(a, "--no-verify-first"))
        throw UsageError("--verify-first and --no-verify-first contradict each other");
    inputs::BuildOptions o;
    // Must come before the trees and settings below, which overwrite what the manifest put into o.
    if (build.get_option("--manifest")->count() > 0)
        load_manifest(a.manifest, o);
    if (a.trees.size() == 1)
        throw UsageError("build takes OLD_DIR... NEW_DIR: at least one old tree and the new one");
    // For v1 v2 v3 the new tree is v3, the old one v2 and the earlier ones v1 alone. Two trees
    // leave the earlier list empty, which also drops any the manifest named. With no trees given,
    // the manifest's stay in force.
    if (a.trees.size() >= 2) {
        o.new_dir = a.trees.back();
        o.old_dir = a.trees[a.trees.size() - 2];
        o.earlier_old_dirs.assign(a.trees.begin(), a.trees.end() - 2);
    }
    take_command_line(a, o);
    // Refuses only when there is nothing at all to build from: a manifest of hand-named entries
    // passes without any tree.
    if (o.old_dir.empty() && o.new_dir.empty() && o.hand_entries.empty())
        throw UsageError("build needs OLD_DIR and NEW_DIR (or a manifest naming them)");
    // Comes after both sources are merged, since either may bring the description, the password or
    // quiet.
    give_password_a_prompt(o, o.quiet);
    if (o.output.empty())
        throw UsageError("build needs -o INSTALLER, the file to write");
    return o;
}

// Prints the findings; returns the number of errors among them. A refused
// build leaves out the remarks, which speak of the package it would have
// written.
int report_findings(const plan::Plan& plan, bool quiet)
{
    // Settled before the loop, because a remark may stand ahead of the error that makes it
    // pointless.
    bool refused = std::any_of(
        plan.findings.begin(), plan.findings.end(),
        [](const report::Finding& f) { return f.severity == report::Severity::error; });
    int errors = 0;
    // A warning that many names share (a tree of long names) is shown for
    // a few of them and counted for the rest; errors are all shown.
    constexpr int SAME_WARNINGS_SHOWN = 5;
    // Counts by text, not by name, so that the same warning about many names falls under one key.
    std::map<std::string, int> seen;
    for (const report::Finding& f : plan.findings) {
        bool error = f.severity == report::Severity::error;
        errors += error;
        // The count is the last operand, so findings already left out by quiet or a refusal are
        // not counted and cannot turn up in the tally below. Of eight equal warnings five are
        // printed, and the tally says "3 more names".
        if (!error && (quiet || (refused && f.severity == report::Severity::remark) ||
                       ++seen[f.text] > SAME_WARNINGS_SHOWN))
            continue;
        const char* kind = error                                     ? "error: "
                           : f.severity == report::Severity::warning ? "warning: "
                                                                     : "note: ";
        // Names of the trees reach the findings' names and texts alike.
        std::cerr << PROGRAM << ": " << kind << names::shown_name(f.name) << ": "
                  << names::shown_name(f.text) << "\n";
    }
    for (const auto& [text, count] : seen)
        if (count > SAME_WARNINGS_SHOWN)
            std::cerr << PROGRAM << ": warning: " << count - SAME_WARNINGS_SHOWN
                      << " more names: " << names::shown_name(text) << "\n";
    return errors;
}

// The files that changed only after the build read them: each went in as
// the one version read, which every check of the build held to.
void tell_changed_since_read(const std::vector<fs::path>& files, bool quiet)
{
    if (quiet)
        return;
    for (const fs::path& file : files)
        std::cerr << PROGRAM << ": warning: " << names::shown_name(file.string())
                  << ": changed after the build read it; the installer holds the version read "
                     "then, whole, and it is checked as that version\n";
}

// Called once for the update and once for the rollback, each with its own options and plan. The
// installer must already stand under its final name, as its size is read from there.
void print_summary(const inputs::BuildOptions& o, const plan::Plan& plan, uint64_t package_size)
{
    const report::BuildSummary& s = plan.summary;
    uint64_t installer_size = fs::file_size(o.output);
    std::printf(
        "Wrote %s: %zu entries (%d directories made, %d removed; %d files added, %d deleted, "
        "%d updated, %d sent whole, %d moved)\n",
        o.output.string().c_str(), plan.definition.entries.size(), s.made_dirs, s.removed_dirs,
        s.added, s.deleted, s.updated, s.sent_whole, s.moved);
    // Without any new bytes the percentage is given as 0.0 instead of dividing by zero. 1000 bytes
    // in and a package of 250 print 25.0%.
    std::printf("%s of new files in, package %s (%.1f%%), installer %s\n",
                with_unit(s.bytes_in).c_str(), with_unit(package_size).c_str(),
                s.bytes_in ? 100.0 * package_size / s.bytes_in : 0.0,
                with_unit(installer_size).c_str());
    if (!o.earlier_old_dirs.empty())
        std::printf("Old versions: %zu trees; %zu streams from earlier versions beside the "
                    "updates' own\n",
                    o.earlier_old_dirs.size() + 1, s.alternatives);
    if (!o.exclude_patterns.empty() || o.follow_symlinks)
        std::printf("Names excluded: %zu; symbolic links followed: %zu\n", s.excluded, s.followed);
}

}  // namespace

// The subcommand belongs to app, so the returned pointer is good as long as app is. Its empty
// group keeps it out of CLI11's own list of subcommands.
CLI::App* add_build_command(CLI::App& app, BuildArguments& a)
{
    CLI::App* build = app.add_subcommand("build", command_named("build").summary)->group("");
    describe_command(*build, PROGRAM,
                     "veyrand-pack build OLD_DIR... NEW_DIR -o INSTALLER [options]\n"
                     "       veyrand-pack build --manifest FILE [OLD_DIR... NEW_DIR] [options]");
    build->description(BUILD_DESCRIPTION);
    build->footer(build_footer());
    add_build_options(*build, a);
    return build;
}

int build_command(const CLI::App& build, const BuildArguments& a)
{
    inputs::BuildOptions o = build_options(build, a);
    fs::path stub = o.stub_file.empty() ? find_stub(system::own_directory(), o.stub->file)
                                        : o.stub_file;
    if (!fs::is_regular_file(stub))
        throw report::Refusal("the stub " + stub.string() +
                              " is not there; build it first, or name one with --stub FILE");
    // The builder's own file of a named stub is that stub, unless its
    // install is broken.
    std::string problem;
    // Covers a file given with --stub as well as one found beside the program. An empty problem
    // means the file is a stub, but not the one chosen.
    if (inputs::stub_in_file(stub, problem) != o.stub)
        throw report::Refusal("the stub " + stub.string() + " is not the " + o.stub->name +
                              " stub (" + (problem.empty() ? "it is another" : problem) +
                              "); nothing was written");
    // Done before the password and the planning, so that an output that cannot be written is
    // refused before any typing or long work.
    check_output_place(o, stub, o.force);
    std::optional<inputs::BuildOptions> back;
    if (!o.rollback.empty()) {
        back = rollback::rollback_options(o);
        rollback::check_rollback_options(o);
        check_rollback_place(o, stub, o.force);
    }
    // Asked for only now that the options, the stub and the places of both outputs have passed, so
    // nobody types a password for a build refused on those grounds.
    if (o.ask_password)
        o.password = ask_password();
    // The rollback's options were derived before the password was typed, so it has to be handed on
    // here.
    if (back)
        back->password = o.password;

    // The bar redraws its line with terminal control sequences, hence the condition that the error
    // output is a terminal.
    ProgressBar bar(o.progress && !o.quiet && system::error_output_is_terminal());
    // Holds the bar by reference, so both plans draw on the same one and bar.clear() below knows
    // what was shown.
    auto progress = [&](uint64_t done, uint64_t total, const std::string& name) {
        bar(done, total, name);
    };
    plan::Plan plan = plan::plan_package(o, progress);
    std::optional<plan::Plan> back_plan;
    // The rollback is planned from the finished plan of the update, so this cannot move ahead of
    // it.
    if (back)
        back_plan = rollback::plan_rollback(*back, o.output, plan, progress);
    bar.clear();
    // Before the findings, which a file read as a mixture of versions may
    // have led astray.
    if (changed_while_read())
        throw report::Refusal("nothing was written");
    // Both plans report before the refusal, so that one run shows the problems of both, and the
    // count is their sum.
    int errors = report_findings(plan, o.quiet);
    if (back_plan)
        errors += report_findings(*back_plan, o.quiet);
    if (errors > 0)
        throw report::Refusal(std::to_string(errors) + (errors == 1 ? " problem" : " problems") +
                              " above; nothing was written");
    // Both are written before either is put in place, so that an update
    // never stands beside the rollback of another build.
    writer::PendingInstaller update(o.output);
    uint64_t package_size = update.write(stub, plan.definition);
    std::optional<writer::PendingInstaller> rollback;
    uint64_t back_size = 0;
    if (back_plan) {
        // Needs the update already written, as the rollback's definition takes in details from
        // that file; it must also precede the rollback's own write.
        rollback::name_the_update(back_plan->definition, o.output, update.written());
        rollback.emplace(back->output);
        try {
            // The update is complete on disk at this point but still pending, so the failure is
            // told again with the news that no existing file was replaced.
            back_size = rollback->write(stub, back_plan->definition);
        } catch (const std::runtime_error& e) {
            throw report::Refusal(std::string(e.what()) + "; " + o.output.string() +
                                  " was written but not put in place, so nothing was replaced");
        }
    }
    // Asked a second time because the first answer was given before the installers were written.
    // Past this point the files go in place, so it is the last chance to refuse.
    if (changed_while_read())
        throw report::Refusal("nothing was written");
    // Told of before the installers go in place, while the update written
    // beside its name, which the rollback read, still stands as read.
    std::vector<fs::path> changed_since = system::mapped_file_changes().since_read;
    if (rollback)
        put_in_place_together(update, *rollback);
    else
        update.put_in_place();
    tell_changed_since_read(changed_since, o.quiet);
    // Both summaries wait until the installers are in place, because print_summary looks up the
    // size under the output name.
    if (!o.quiet)
        print_summary(o, plan, package_size);
    if (back_plan && !o.quiet)
        print_summary(*back, *back_plan, back_size);
    return EXIT_OK;
}

}  // namespace veyrand::cli
