// veyrand-pack: builds an installer that brings any of the old versions of
// an application to the new one, and lists, checks and tries what an
// installer holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/output_place.h"
#include "cli/stubs.h"
#include "inputs/manifest.h"
#include "inputs/message_names.h"
#include "inputs/setting_table.h"
#include "inputs/stub_list.h"
#include "inputs/tree.h"
#include "inspect/check.h"
#include "inspect/list.h"
#include "names/shown_name.h"
#include "plan/plan.h"
#include "rehearse/try.h"
#include "rollback/rollback.h"
#include "system/local_system.h"
#include "system/mapped_file.h"
#include "writer/installer_file.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD = 2;

const char* const PROGRAM = "veyrand-pack";

// The commands, in the order the help lists them: the one list the help,
// the check of the first word and the manual page's sections come from.
struct CommandLine {
    const char* name;
    const char* synopsis;  // after the program's name
    const char* summary;
};
const CommandLine COMMANDS[] = {
    {"build", "build OLD_DIR... NEW_DIR -o INSTALLER",
     "make an installer that turns any OLD_DIR into NEW_DIR"},
    {"list", "list INSTALLER [--json]", "show the package an installer carries"},
    {"check", "check INSTALLER [DIR]", "say which version of each file DIR holds"},
    {"try", "try INSTALLER OLD_DIR [NEW_DIR]", "run it on a copy of OLD_DIR; compare with NEW_DIR"},
};

const CommandLine& command_named(const std::string& name)
{
    for (const CommandLine& c : COMMANDS)
        if (name == c.name)
            return c;
    throw std::logic_error("no command " + name);
}

std::string main_description()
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
    for (const Stub& s : stubs()) {
        std::string line = std::string("  ") + s.name;
        out += line + std::string(COLUMN - line.size(), ' ') + s.platform +
               (&s == &default_stub() ? " (the default)" : "") + "\n";
    }
    return out + "\n'veyrand-pack COMMAND --help' tells more about each command.\n";
}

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
    std::string out, line;
    size_t from = 0;
    while (from < text.size()) {
        size_t space = text.find(' ', from);
        std::string word = text.substr(from, space == std::string::npos ? space : space - from);
        from = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > 79) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return line.empty() ? out : out + indent + line + "\n";
}

std::string build_footer()
{
    return "The manifest (TOML; paths in it are taken from its directory) takes every\n"
           "setting above, each under its flag's name without the dashes and a \"no-\",\n"
           "'_' for '-' (--no-moves is moves = false), and the trees and tables:\n"
           "  old = \"v1\" (or [\"v1\", \"v2\"], oldest first)  new = \"v2\"\n" +
           describe_setting_keys("  ") +
           "  [[keep]]   file = \"PROG.EXE\"  old_offset = 64  new_offset = 72  length = 16\n"
           "  [[entry]]  type = \"add\"  new_name = \"README.TXT\"  new_file = \"doc/readme\"\n"
           "  An [[entry]]'s keys by its type (keep = {old_offset, new_offset, length}):\n" +
           describe_entry_keys() +
           "  [messages]  verifying = \"Checking \"\n"
           "  The texts are UTF-8 of characters code page 437 holds; a message's words go\n"
           "  between its own line ends. [messages] takes:\n" +
           wrapped(message_names(), "    ") +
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

const char* const TRY_DESCRIPTION =
    "Rehearses an installer: copies OLD_DIR to a scratch directory as cp -a does\n"
    "(symbolic links as links, permissions and times kept), runs INSTALLER there as a\n"
    "user would (an MS-DOS installer on FreeDOS under QEMU or under DOSBox; a Linux\n"
    "installer directly, or under qemu-aarch64 or qemu-x86_64 of the Debian package\n"
    "qemu-user where it is for another processor than this machine's; a Windows\n"
    "installer as it is on Windows, else under wine of the Debian package wine64),\n"
    "shows its\n"
    "console and its exit status, and, given NEW_DIR, compares the result with\n"
    "NEW_DIR by bytes and by DOS file times (local time, seconds in twos), naming\n"
    "every difference; DOSBox does not set file times, so under it they are not\n"
    "compared. A file the same in both versions that the run left alone keeps its\n"
    "installed date. A file of the copy under a backup name is named before the run\n"
    "(\"FILE.BAK will be replaced by the backup\"). A file that holds no package is\n"
    "refused, as list and check refuse it. Names are compared as DOS compares them,\n"
    "without regard to letter case: on DOS the installer writes names in capitals, so\n"
    "a copy kept with --keep may differ from NEW_DIR by diff -r in the case of its\n"
    "names while try finds it equal. Given the build's filters (--exclude and\n"
    "--follow-symlinks, or the build's --manifest), the names the build leaves out\n"
    "are left out of the comparison too, and named, and a followed link is compared\n"
    "as what it points to. A copy that already holds the update is said to (\"Nothing\n"
    "to do\"). Ended by a signal (TERM, HUP, a closed pipe, an interrupt), try ends\n"
    "the installer or the DOS machine and removes its scratch copy, but for --keep,\n"
    "which leaves it and says where. FreeDOS needs qemu-system-i386 (the Debian\n"
    "package qemu-system-x86) and the FreeDOS boot floppy installed with the tool (or\n"
    "--freedos-image); DOSBox needs dosbox (the Debian package dosbox). Without\n"
    "--dos, FreeDOS where it can run, else DOSBox.\n"
    "Exit status: 0 when the installer ended with status 0 and the result equals\n"
    "NEW_DIR, 1 when it ran but its status or its result differs, 2 on bad usage, a\n"
    "file that is no installer, or when it could not be run (a file larger than the\n"
    "2 GiB - 1 bytes MS-DOS keeps, a tree larger than the FreeDOS disk's 64 MiB, a\n"
    "run on DOS longer than 600 seconds: each said with its limit).\n";

// A usage error found after parsing; told with the command's help to read.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ask_password()
{
    std::optional<std::vector<std::string>> typed = read_hidden_lines(
        {"Password for the installer: ", "Once more: "});
    if (!typed)
        throw UsageError("--ask-password needs a terminal; use --password-file FILE instead");
    if ((*typed)[0] != (*typed)[1])
        throw UsageError("the two passwords differ; nothing was written");
    return (*typed)[0];
}

std::string with_unit(uint64_t bytes)
{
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
    ~ProgressBar() { clear(); }
    void operator()(uint64_t done, uint64_t total, const std::string& name)
    {
        if (!enabled_ || total == 0)
            return;
        auto now = std::chrono::steady_clock::now();
        if (done != total && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        constexpr uint64_t WIDTH = 30;
        uint64_t filled = done * WIDTH / total;
        std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
        shown = shown_name(shown);
        std::fprintf(stderr, "\r\033[K[%s%s] %s of %s %s", std::string(filled, '#').c_str(),
                     std::string(WIDTH - filled, '.').c_str(), with_unit(done).c_str(),
                     with_unit(total).c_str(), shown.c_str());
        shown_ = true;
    }
    void clear()
    {
        if (shown_)
            std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// What the command line gave one setting of the table.
struct GivenSetting {
    bool on = false;
    std::string text;
    std::vector<std::string> texts;
    CLI::Option* option = nullptr;
};

// The build's command line as given, before the manifest is read under it.
struct BuildArguments {
    std::vector<std::string> trees;  // OLD_DIR... NEW_DIR
    std::string manifest;
    std::string password_on_command_line;
    std::vector<GivenSetting> settings = std::vector<GivenSetting>(build_settings().size());
};

CLI::Option* add_setting(CLI::App& build, const Setting& s, GivenSetting& given)
{
    switch (s.kind) {
    case SettingKind::flag:
    case SettingKind::negation:
        return build.add_flag(s.flags, given.on, s.help);
    case SettingKind::text:
    case SettingKind::path:
        return build.add_option(s.flags, given.text, s.help)->type_name(s.value_name);
    case SettingKind::texts:
        break;
    }
    return build.add_option(s.flags, given.texts, s.help)->type_name(s.value_name);
}

void add_build_options(CLI::App& build, BuildArguments& a)
{
    build.add_option("TREES", a.trees,
                     "OLD_DIR... NEW_DIR: the versions the users have, oldest first, then the "
                     "version the installer brings");
    build
        .add_option("--manifest", a.manifest,
                    "a TOML manifest with any of these settings and hand-named entries")
        ->type_name("FILE");
    const std::vector<Setting>& table = build_settings();
    for (size_t i = 0; i < table.size(); i++) {
        a.settings[i].option = add_setting(build, table[i], a.settings[i]);
        if (*table[i].help == '\0')
            a.settings[i].option->group("");
    }
    build.add_option("--password", a.password_on_command_line)->group("");
}

const char* const DEFAULT_PASSWORD_PROMPT = "Password:";

// The installer prints no prompt of its own before the password: the
// description is the prompt. Without one it would wait in silence.
void give_password_a_prompt(BuildOptions& o, bool quiet)
{
    if (!(o.password || o.ask_password) || !o.description.empty())
        return;
    o.description = DEFAULT_PASSWORD_PROMPT;
    if (!quiet)
        std::cerr << PROGRAM << ": warning: description: the installer asks for the password "
                  << "with the description as its only prompt, and none is given; it is \""
                  << DEFAULT_PASSWORD_PROMPT << "\" (give --description for another)\n";
}

bool given(const BuildArguments& a, const std::string& flag)
{
    return a.settings[size_t(&setting_named(flag) - build_settings().data())].option->count() > 0;
}

// A setting the command line gave, over what the manifest said.
void take_given(const Setting& s, const GivenSetting& g, BuildOptions& o)
{
    if (g.option->count() == 0)
        return;
    SettingValue v;
    v.on = true;
    v.texts = s.kind == SettingKind::texts ? g.texts : std::vector<std::string>{g.text};
    try {
        s.apply(o, v);
    } catch (const SettingError& e) {
        throw UsageError(long_flag(s) + " " + e.what());
    }
}

void take_command_line(const BuildArguments& a, BuildOptions& o)
{
    const std::vector<Setting>& table = build_settings();
    for (size_t i = 0; i < table.size(); i++)
        take_given(table[i], a.settings[i], o);
}

// try takes the build's filters as build takes them: the same settings on
// its command line, and the build's manifest for the same keys.
const char* const FILTER_FLAGS[] = {"--exclude", "--follow-symlinks"};

struct TryFilters {
    std::string manifest;
    std::vector<GivenSetting> given = std::vector<GivenSetting>(std::size(FILTER_FLAGS));
};

void add_try_filters(CLI::App& rehearse, TryFilters& f)
{
    for (size_t i = 0; i < std::size(FILTER_FLAGS); i++)
        f.given[i].option = add_setting(rehearse, setting_named(FILTER_FLAGS[i]), f.given[i]);
    rehearse
        .add_option("--manifest", f.manifest,
                    "the build's manifest, whose exclude and follow_symlinks are taken as these "
                    "options are (the command line's over them)")
        ->type_name("FILE");
}

void take_try_filters(const TryFilters& f, TryOptions& t)
{
    BuildOptions o;
    if (!f.manifest.empty())
        load_manifest(f.manifest, o);
    for (size_t i = 0; i < std::size(FILTER_FLAGS); i++)
        take_given(setting_named(FILTER_FLAGS[i]), f.given[i], o);
    t.exclude_patterns = o.exclude_patterns;
    t.follow_symlinks = o.follow_symlinks;
}

// The manifest first, then whatever the command line gave over it.
BuildOptions build_options(const CLI::App& build, const BuildArguments& a)
{
    if (!a.password_on_command_line.empty() || build.get_option("--password")->count() > 0)
        throw UsageError(
            "a password on the command line can be seen by other users; use --password-file FILE "
            "or --ask-password");
    if (given(a, "--verify-first") && given(a, "--no-verify-first"))
        throw UsageError("--verify-first and --no-verify-first contradict each other");
    BuildOptions o;
    if (build.get_option("--manifest")->count() > 0)
        load_manifest(a.manifest, o);
    if (a.trees.size() == 1)
        throw UsageError("build takes OLD_DIR... NEW_DIR: at least one old tree and the new one");
    if (a.trees.size() >= 2) {
        o.new_dir = a.trees.back();
        o.old_dir = a.trees[a.trees.size() - 2];
        o.earlier_old_dirs.assign(a.trees.begin(), a.trees.end() - 2);
    }
    take_command_line(a, o);
    if (o.old_dir.empty() && o.new_dir.empty() && o.hand_entries.empty())
        throw UsageError("build needs OLD_DIR and NEW_DIR (or a manifest naming them)");
    give_password_a_prompt(o, o.quiet);
    if (o.output.empty())
        throw UsageError("build needs -o INSTALLER, the file to write");
    return o;
}

// Prints the findings; returns the number of errors among them. A refused
// build leaves out the remarks, which speak of the package it would have
// written.
int report_findings(const Plan& plan, bool quiet)
{
    bool refused = std::any_of(plan.findings.begin(), plan.findings.end(),
                               [](const Finding& f) { return f.severity == Severity::error; });
    int errors = 0;
    // A warning that many names share (a tree of long names) is shown for
    // a few of them and counted for the rest; errors are all shown.
    constexpr int SAME_WARNINGS_SHOWN = 5;
    std::map<std::string, int> seen;
    for (const Finding& f : plan.findings) {
        bool error = f.severity == Severity::error;
        errors += error;
        if (!error && (quiet || (refused && f.severity == Severity::remark) ||
                       ++seen[f.text] > SAME_WARNINGS_SHOWN))
            continue;
        const char* kind = error                             ? "error: "
                           : f.severity == Severity::warning ? "warning: "
                                                             : "note: ";
        // Names of the trees reach the findings' names and texts alike.
        std::cerr << PROGRAM << ": " << kind << shown_name(f.name) << ": " << shown_name(f.text)
                  << "\n";
    }
    for (const auto& [text, count] : seen)
        if (count > SAME_WARNINGS_SHOWN)
            std::cerr << PROGRAM << ": warning: " << count - SAME_WARNINGS_SHOWN
                      << " more names: " << shown_name(text) << "\n";
    return errors;
}

// Whether a file the command read changed while it was read, said for
// each: what was read of it need be no version it ever had, so nothing
// made of it stands, whatever else it led to.
bool changed_while_read()
{
    MappedFileChanges changes = mapped_file_changes();
    for (const fs::path& file : changes.while_read)
        std::cerr << PROGRAM << ": error: " << shown_name(file.string())
                  << ": changed while it was read, so what was read of it need be no version it "
                     "ever had; try again once it stays as it is\n";
    return !changes.while_read.empty();
}

// The files that changed only after the build read them: each went in as
// the one version read, which every check of the build held to.
void tell_changed_since_read(const std::vector<fs::path>& files, bool quiet)
{
    if (quiet)
        return;
    for (const fs::path& file : files)
        std::cerr << PROGRAM << ": warning: " << shown_name(file.string())
                  << ": changed after the build read it; the installer holds the version read "
                     "then, whole, and it is checked as that version\n";
}

void print_summary(const BuildOptions& o, const Plan& plan, uint64_t package_size)
{
    const BuildSummary& s = plan.summary;
    uint64_t installer_size = fs::file_size(o.output);
    std::printf(
        "Wrote %s: %zu entries (%d directories made, %d removed; %d files added, %d deleted, "
        "%d updated, %d sent whole, %d moved)\n",
        o.output.string().c_str(), plan.definition.entries.size(), s.made_dirs, s.removed_dirs,
        s.added, s.deleted, s.updated, s.sent_whole, s.moved);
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

int build_command(const CLI::App& build, const BuildArguments& a)
{
    BuildOptions o = build_options(build, a);
    fs::path stub = o.stub_file.empty() ? find_stub(own_directory(), o.stub->file) : o.stub_file;
    if (!fs::is_regular_file(stub)) {
        std::cerr << PROGRAM << ": error: the stub " << stub.string()
                  << " is not there; build it first, or name one with --stub FILE\n";
        return EXIT_BAD;
    }
    // The builder's own file of a named stub is that stub, unless its
    // install is broken.
    std::string problem;
    if (stub_in_file(stub, problem) != o.stub) {
        std::cerr << PROGRAM << ": error: the stub " << stub.string() << " is not the "
                  << o.stub->name << " stub (" << (problem.empty() ? "it is another" : problem)
                  << "); nothing was written\n";
        return EXIT_BAD;
    }
    std::string refusal = output_refusal(o, stub, o.force);
    if (!refusal.empty()) {
        std::cerr << PROGRAM << ": error: " << o.output.string() << ": " << refusal
                  << "; nothing was written\n";
        return EXIT_BAD;
    }
    std::optional<BuildOptions> back;
    if (!o.rollback.empty()) {
        back = rollback_options(o);
        std::string why = rollback_refusal(o);
        if (why.empty())
            why = rollback_output_refusal(o, stub, o.force);
        if (!why.empty()) {
            std::cerr << PROGRAM << ": error: " << o.rollback.string() << ": " << why
                      << "; nothing was written\n";
            return EXIT_BAD;
        }
    }
    if (o.ask_password)
        o.password = ask_password();
    if (back)
        back->password = o.password;

    ProgressBar bar(o.progress && !o.quiet && error_output_is_terminal());
    auto progress = [&](uint64_t done, uint64_t total, const std::string& name) {
        bar(done, total, name);
    };
    Plan plan = plan_package(o, progress);
    std::optional<Plan> back_plan;
    if (back)
        back_plan = plan_rollback(*back, o.output, plan, progress);
    bar.clear();
    // Before the findings, which a file read as a mixture of versions may
    // have led astray.
    if (changed_while_read()) {
        std::cerr << PROGRAM << ": error: nothing was written\n";
        return EXIT_BAD;
    }
    int errors = report_findings(plan, o.quiet);
    if (back_plan)
        errors += report_findings(*back_plan, o.quiet);
    if (errors > 0) {
        std::cerr << PROGRAM << ": error: " << errors << (errors == 1 ? " problem" : " problems")
                  << " above; nothing was written\n";
        return EXIT_BAD;
    }
    // Both are written before either is put in place, so that an update
    // never stands beside the rollback of another build.
    PendingInstaller update(o.output);
    uint64_t package_size = update.write(stub, plan.definition);
    std::optional<PendingInstaller> rollback;
    uint64_t back_size = 0;
    if (back_plan) {
        name_the_update(back_plan->definition, o.output, update.written());
        rollback.emplace(back->output);
        try {
            back_size = rollback->write(stub, back_plan->definition);
        } catch (const std::runtime_error& e) {
            std::cerr << PROGRAM << ": error: " << e.what() << "; " << o.output.string()
                      << " was written but not put in place, so nothing was replaced\n";
            return EXIT_BAD;
        }
    }
    if (changed_while_read()) {
        std::cerr << PROGRAM << ": error: nothing was written\n";
        return EXIT_BAD;
    }
    // Told of before the installers go in place, while the update written
    // beside its name, which the rollback read, still stands as read.
    std::vector<fs::path> changed_since = mapped_file_changes().since_read;
    if (rollback)
        put_in_place_together(update, *rollback);
    else
        update.put_in_place();
    tell_changed_since_read(changed_since, o.quiet);
    if (!o.quiet)
        print_summary(o, plan, package_size);
    if (back_plan && !o.quiet)
        print_summary(*back, *back_plan, back_size);
    return EXIT_OK;
}

int list_command(const std::string& installer, bool json)
{
    PackageView view = read_package(fs::absolute(installer));
    std::cout << (json ? describe_json(view, installer) : describe_text(view, installer));
    return EXIT_OK;
}

// An installer whose entries reach outside the directory ends check with a
// status of its own, unless the caller accepts them.
constexpr int EXIT_OUTSIDE = 3;

int check_command(const std::string& installer, const std::string& directory, bool quiet,
                  bool accept_outside)
{
    fs::path dir = directory.empty() ? fs::current_path() : fs::path(directory);
    if (std::string problem = directory_problem(dir); !problem.empty())
        throw UsageError(dir.string() + " " + problem);
    CheckReport report = check_installed(fs::absolute(installer), dir);
    if (!quiet)
        std::cout << report.outside << report.text << (report.nothing_to_do ? NOTHING_TO_DO : "");
    if (!report.outside.empty() && !accept_outside)
        return EXIT_OUTSIDE;
    return report.all_usable ? EXIT_OK : 1;
}

// A command's status, unless a file it read changed under it.
int read_whole(int status) { return changed_while_read() ? EXIT_BAD : status; }

// The commands by name, for the one message CLI11 would word otherwise.
bool is_command(const std::string& word)
{
    for (const CommandLine& c : COMMANDS)
        if (word == c.name)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app(main_description(), PROGRAM);
    describe_command(app, PROGRAM, "veyrand-pack COMMAND ...");
    app.require_subcommand(1);

    BuildArguments build_args;
    CLI::App* build = app.add_subcommand("build", command_named("build").summary)->group("");
    describe_command(*build, PROGRAM,
                     "veyrand-pack build OLD_DIR... NEW_DIR -o INSTALLER [options]\n"
                     "       veyrand-pack build --manifest FILE [OLD_DIR... NEW_DIR] [options]");
    build->description(BUILD_DESCRIPTION);
    build->footer(build_footer());
    add_build_options(*build, build_args);

    std::string installer, directory;
    bool json = false, quiet_check = false, accept_outside = false;
    CLI::App* list = app.add_subcommand("list", command_named("list").summary)->group("");
    describe_command(*list, PROGRAM, "veyrand-pack list INSTALLER [--json]");
    list->description(LIST_DESCRIPTION);
    list->add_option("INSTALLER", installer, "the installer to read")->required();
    list->add_flag("--json", json, "print JSON for scripts");

    CLI::App* check = app.add_subcommand("check", command_named("check").summary)->group("");
    describe_command(*check, PROGRAM, "veyrand-pack check INSTALLER [DIR]");
    check->description(CHECK_DESCRIPTION);
    check->add_option("INSTALLER", installer, "the installer to read")->required();
    check->add_option("DIR", directory, "the directory to look in (default: the current one)");
    check->add_flag("-q,--quiet", quiet_check, "print nothing; the status tells");
    check->add_flag("--accept-outside", accept_outside,
                    "entries that reach outside DIR are told but do not end the check with "
                    "status 3");

    TryOptions rehearsal;
    std::string new_dir, input, keep, dos_name, freedos_image, rollback;
    CLI::App* rehearse = app.add_subcommand("try", command_named("try").summary)->group("");
    describe_command(*rehearse, PROGRAM,
                     "veyrand-pack try INSTALLER OLD_DIR [NEW_DIR] [options]\n"
                     "       veyrand-pack try UPDATE OLD_DIR NEW_DIR --rollback BACK [options]");
    rehearse->description(TRY_DESCRIPTION);
    rehearse->add_option("INSTALLER", rehearsal.installer, "the installer to run")->required();
    rehearse->add_option("OLD_DIR", rehearsal.old_dir, "the tree it is run on a copy of")
        ->required();
    rehearse->add_option("NEW_DIR", new_dir, "the tree the result must equal");
    rehearse
        ->add_option("--input,--password-file", input,
                     "what is typed at the installer's prompts (the password line); without it a "
                     "host installer reads this program's standard input and an MS-DOS one an "
                     "empty file")
        ->type_name("FILE");
    rehearse
        ->add_option("--keep", keep,
                     "leave the updated copy in DIR (new or empty) instead of removing it")
        ->type_name("DIR");
    rehearse->add_option("--dos", dos_name, "the DOS an MS-DOS installer runs on")
        ->type_name("freedos|dosbox");
    rehearse
        ->add_option("--freedos-image", freedos_image,
                     "the FreeDOS boot floppy to boot (default: the one installed with "
                     "veyrand-pack)")
        ->type_name("FILE");
    rehearse
        ->add_option("--rollback", rollback,
                     "then run this rollback of the update where the update left its copy "
                     "and compare the result with OLD_DIR; status 0 only when both end with 0 "
                     "and both results are equal (the copy --keep leaves is then the "
                     "rolled-back one)")
        ->type_name("FILE");
    TryFilters filters;
    add_try_filters(*rehearse, filters);
    rehearse->add_flag("--accept-outside", rehearsal.accept_outside,
                       "run a host installer whose entries reach outside the directory it runs "
                       "in, which on this machine change files outside the scratch copy");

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
            return read_whole(list_command(installer, json));
        if (rehearse->parsed()) {
            if (!new_dir.empty())
                rehearsal.new_dir = new_dir;
            if (!input.empty())
                rehearsal.input = input;
            if (!keep.empty())
                rehearsal.keep = keep;
            if (!dos_name.empty()) {
                rehearsal.dos = dos::machine_named(dos_name);
                if (!rehearsal.dos)
                    throw UsageError("--dos takes freedos or dosbox, not \"" + dos_name + "\"");
            }
            if (!freedos_image.empty())
                rehearsal.freedos_image = freedos_image;
            if (!rollback.empty())
                rehearsal.rollback = rollback;
            take_try_filters(filters, rehearsal);
            return read_whole(try_installer(rehearsal));
        }
        return read_whole(check_command(installer, directory, quiet_check, accept_outside));
    } catch (const UsageError& e) {
        return usage_error(command, e.what());
    } catch (const std::exception& e) {
        std::cerr << PROGRAM << ": error: " << e.what() << "\n";
        return EXIT_BAD;
    }
}
