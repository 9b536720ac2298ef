// veyrand-pack: builds an installer from two versions of an application,
// and shows or checks what an installer holds.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/check.h"
#include "pack/examine.h"
#include "pack/manifest.h"
#include "pack/plan.h"
#include "pack/try.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

// Commands return these as the process's exit status. Status 1 is kept for check and try, where
// the command ran but the answer is no.
constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD = 2;

const char* const MAIN_HELP =
    "usage: veyrand-pack COMMAND ...\n"
    "\n"
    "Builds self-contained update installers and shows what they hold.\n"
    "\n"
    "commands:\n"
    "  build OLD_DIR NEW_DIR -o INSTALLER   make an installer that turns OLD_DIR into NEW_DIR\n"
    "  list INSTALLER [--json]              show the package an installer carries\n"
    "  check INSTALLER [DIR]                say which version of each file DIR holds\n"
    "  try INSTALLER OLD_DIR [NEW_DIR]      run INSTALLER on a copy of OLD_DIR, compare with NEW_DIR\n"
    "\n"
    "'veyrand-pack COMMAND --help' tells more about each command.\n";

// This text and the option chain in build_command are kept in step by hand: an option added to one
// needs a line in the other. --password is left out on purpose, as the chain knows it only to
// refuse it.
const char* const BUILD_HELP =
    "usage: veyrand-pack build OLD_DIR NEW_DIR -o INSTALLER [options]\n"
    "       veyrand-pack build --manifest FILE [OLD_DIR NEW_DIR] [-o INSTALLER] [options]\n"
    "\n"
    "Compares the two trees and writes an installer that, run in a copy of OLD_DIR,\n"
    "turns it into NEW_DIR: changed files go as delta patches (or whole, where that\n"
    "is smaller), new files and directories are added, removed ones deleted. File\n"
    "dates and times come from NEW_DIR.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE        the installer to write\n"
    "  --manifest FILE          a TOML manifest with any of these settings and hand-named\n"
    "                           entries; options on the command line win over it\n"
    "  --notice TEXT            a line shown under the title (give it twice for two)\n"
    "  --description TEXT       a description shown before the update (at most 66 characters)\n"
    "  --password-file FILE     ask for the password in the first line of FILE\n"
    "  --ask-password           ask for the password, read here from the terminal\n"
    "  --verify-first           check every file to be updated before changing any\n"
    "  --search-subdirs         look for installed files in subdirectories as well\n"
    "  --backup RULE            keep each updated file's old version under a name made by\n"
    "                           RULE: \".BAK\" replaces the extension; {dir} {name} {stem}\n"
    "                           {ext} stand for parts of the name (\"{dir}{stem}.OLD\")\n"
    "  --delete-backups         delete the backups once each update has succeeded\n"
    "  --quiet-update GLOB      update matching files quietly: a file of neither version\n"
    "                           (absent or customised) is passed over without a failure\n"
    "  --send-whole GLOB        send matching changed files whole instead of as deltas\n"
    "  --keep FILE:OLD:NEW:LEN  carry LEN bytes of FILE at offset OLD of the installed file\n"
    "                           over to offset NEW of the new version (serial numbers,\n"
    "                           settings); those bytes are left out of the checksums\n"
    "  --no-file-times          leave written files with the time they were written\n"
    "  --stub host|dos|FILE     the program the package is appended to: host (default,\n"
    "                           veyrand-install beside this program), dos (INSTALL.EXE\n"
    "                           beside it; names must then be 8.3) or a file\n"
    "  --no-progress            no progress bar even on a terminal\n"
    "\n"
    "The manifest (TOML; paths in it are taken from its directory):\n"
    "  old = \"v1\"  new = \"v2\"  output = \"SETUP.EXE\"  stub = \"host\"\n"
    "  notices = [\"line\", \"line\"]  description = \"...\"  password_file = \"pw.txt\"\n"
    "  ask_password = true  verify_first = true  search_subdirs = true  set_file_times = true\n"
    "  backup = \".BAK\"  delete_backups = true  quiet_updates = [\"*.CFG\"]  send_whole = [\"*.DAT\"]\n"
    "  [[keep]]   file = \"PROG.EXE\"  old_offset = 64  new_offset = 72  length = 16\n"
    "  [[entry]]  type = \"add\"  new_name = \"README.TXT\"  new_file = \"extra/readme.txt\"\n"
    "             (types update, update-quiet, add, delete, make-dir, remove-dir; keys\n"
    "             target, new_name, backup, old_file, new_file, keep = {old_offset, ...});\n"
    "  hand-named entries come after those of the trees.\n"
    "\n"
    "GLOBs match names relative to the tree with '/' between parts: '*' within a part,\n"
    "'**' across parts. A password is never taken from the command line, where other\n"
    "users could see it. Exit status: 0 when written, 2 when refused (with the reasons).\n";

const char* const LIST_HELP =
    "usage: veyrand-pack list INSTALLER [--json]\n"
    "\n"
    "Shows the package an installer carries: its title and notices, flags,\n"
    "description (never the password) and every entry with its type, names, sizes,\n"
    "checksums, date and data size. --json prints the same for scripts.\n"
    "Exit status: 0, or 2 when INSTALLER holds no readable package.\n";

const char* const CHECK_HELP =
    "usage: veyrand-pack check INSTALLER [DIR]\n"
    "\n"
    "Says for each update and add entry which version of its file DIR (default: the\n"
    "current directory) holds: old, new, neither or missing, found the way the\n"
    "installer finds it. Changes nothing. Exit status: 0 when every update entry finds\n"
    "its old or new version, 1 when some do not, 2 on bad usage or input.\n";

const char* const TRY_HELP =
    "usage: veyrand-pack try INSTALLER OLD_DIR [NEW_DIR] [--input FILE] [--keep DIR]\n"
    "\n"
    "Rehearses an installer: copies OLD_DIR to a scratch directory, runs INSTALLER\n"
    "there as a user would (an MS-DOS installer, told by its MZ signature, under\n"
    "DOSBox; a host installer directly), shows its console and its exit status, and,\n"
    "given NEW_DIR, compares the result with NEW_DIR by bytes and by DOS file times\n"
    "(local time, seconds in twos), naming every difference. A file the same in both\n"
    "versions that the run left alone keeps its installed date.\n"
    "\n"
    "options:\n"
    "  --input FILE             what is typed at the installer's prompts (the password\n"
    "                           line); without it a host installer reads this program's\n"
    "                           standard input and an MS-DOS one an empty file\n"
    "  --password-file FILE     the same as --input FILE\n"
    "  --keep DIR               leave the updated copy in DIR (new or empty) instead of\n"
    "                           removing it\n"
    "\n"
    "MS-DOS installers need dosbox (the Debian package dosbox). Exit status: 0 when\n"
    "the installer ended with status 0 and the result equals NEW_DIR, 1 when it ran\n"
    "but its status or its result differs, 2 on bad usage or when it could not be run.\n";

// Marks a command line or an answer that cannot be used. main catches it as a std::exception like
// other failures, so its text is what the user sees and should say what to do instead.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every argument is looked at, even one that stands as an option's value, so help wins over the
// rest of the line and nothing is read or written.
bool wants_help(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a == "-h" || a == "--help")
            return true;
    return false;
}

// The stubs are expected beside this program, so its real location is taken from the link in /proc
// and not from argv[0], which may be a bare name. If the link cannot be read, the current
// directory is used.
fs::path own_directory()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : self.parent_path();
}

// Prompts on fd and reads one line without showing it. If fd is no terminal, the echo steps are
// skipped and the line is read as it comes.
std::string read_terminal_line(int fd, const char* prompt)
{
    termios saved{};
    bool have_terminal = tcgetattr(fd, &saved) == 0;
    if (have_terminal) {
        termios quiet = saved;
        // Only the echo is turned off. The terminal still gathers whole lines, so the backspace
        // key keeps working while the password is typed.
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        // TCSAFLUSH also drops input typed before the prompt, so stray keys do not become part of
        // the password.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ssize_t ignored = write(fd, prompt, std::strlen(prompt));
    (void)ignored;
    std::string line;
    char c;
    // One byte is read at a time so that nothing past the newline is taken from the terminal. End
    // of input or a read error ends the line with what has come so far.
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    if (have_terminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the cursor is moved to the next line here.
    ignored = write(fd, "\n", 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string ask_password()
{
    // The terminal is opened by name, so the prompt works even when standard input or output is
    // redirected.
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw UsageError("--ask-password needs a terminal; use --password-file FILE instead");
    std::string first = read_terminal_line(fd, "Password for the installer: ");
    std::string second = read_terminal_line(fd, "Once more: ");
    close(fd);
    // What was typed could not be seen, so it is asked for twice. This happens before any
    // planning, and a mismatch costs nothing but the typing.
    if (first != second)
        throw UsageError("the two passwords differ; nothing was written");
    return first;
}

// Accepts exactly one number that fits in 32 bits; what names the setting in the error message.
uint32_t parse_number(const std::string& text, const std::string& what)
{
    size_t used = 0;
    unsigned long long v = 0;
    try {
        // Base 0 lets the prefix decide: 64 and 0x40 are the same number, and 010 is read as octal
        // 8.
        v = std::stoull(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    // used must reach the text's end, so 12abc (used 2 of 5) is refused. After an exception used
    // is 0, which an empty text would match, hence the test for empty. A leading minus is refused
    // because stoull would accept it and wrap the value round.
    if (used != text.size() || text.empty() || text[0] == '-' || v > 0xFFFFFFFFull)
        throw UsageError(what + " must be a number from 0 to 4294967295, not \"" + text + "\"");
    return (uint32_t)v;
}

// Splits at the last three colons, searching from the right, so that the file name may hold colons
// of its own. PROG.EXE:64:72:16 has them at 8, 11 and 14, which gives the file PROG.EXE, offsets
// 64 and 72 and a length of 16.
KeptSpec parse_keep(const std::string& text)
{
    size_t c3 = text.rfind(':');
    // A colon at position 0 has nothing before it, and 0 - 1 would wrap and search the whole text
    // again, so that case counts as not found. The next line does the same.
    size_t c2 = c3 == std::string::npos || c3 == 0 ? std::string::npos : text.rfind(':', c3 - 1);
    size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : text.rfind(':', c2 - 1);
    // A first colon at 0 would mean an empty file name. A missing earlier colon carries through to
    // c1, so this one test covers every wrong shape.
    if (c1 == std::string::npos || c1 == 0)
        throw UsageError("--keep takes FILE:OLD_OFFSET:NEW_OFFSET:LENGTH, not \"" + text + "\"");
    KeptSpec k;
    k.file = text.substr(0, c1);
    k.old_offset = parse_number(text.substr(c1 + 1, c2 - c1 - 1), "--keep's old offset");
    k.new_offset = parse_number(text.substr(c2 + 1, c3 - c2 - 1), "--keep's new offset");
    k.length = parse_number(text.substr(c3 + 1), "--keep's length");
    return k;
}

// Draws one line on standard error and keeps redrawing it in place. The destructor wipes it, so an
// exception thrown during planning does not print its message behind a half-drawn bar.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { clear(); }
    void operator()(size_t done, size_t total, const std::string& name)
    {
        // A total of 0 would divide by zero below.
        if (!enabled_ || total == 0)
            return;
        auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms, since small files would otherwise cost more in drawing
        // than in work; the final call is let through so that the bar ends full.
        if (done != total && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        constexpr size_t WIDTH = 30;
        // Seven of 20 files give 7 * 30 / 20 = 10 marks and 20 dots. done must not exceed total,
        // or WIDTH - filled would wrap.
        size_t filled = done * WIDTH / total;
        // A long name keeps its end, which tells files apart better than shared leading
        // directories: three dots and the last 37 bytes make 40.
        std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
        // The carriage return and the erase sequence remove the previous drawing first, so a
        // shorter name leaves no remains of a longer one.
        std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu %s", std::string(filled, '#').c_str(),
                     std::string(WIDTH - filled, '.').c_str(), done, total, shown.c_str());
        shown_ = true;
    }
    void clear()
    {
        // Nothing is sent unless a bar was drawn, so redirected output gets no escape sequences
        // from here.
        if (shown_)
            std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// The unit changes at ten of the next one, which keeps at least two digits: 10239 prints as 10239
// B, 10240 as 10.0 KiB and 10485760 as 10.0 MiB.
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

// Gathers the settings, plans the package, reports every finding, and only when there is no error
// builds and writes the installer. Everything up to the error count leaves the output file alone.
int build_command(const std::vector<std::string>& args)
{
    if (wants_help(args)) {
        std::cout << BUILD_HELP;
        return EXIT_OK;
    }
    BuildOptions o;
    // Manifests are loaded in a pass of their own, before the other options are looked at, so that
    // the command line wins wherever --manifest stands on it.
    for (size_t i = 0; i < args.size(); i++)
        if (args[i] == "--manifest") {
            if (i + 1 >= args.size())
                throw UsageError("--manifest needs a file");
            load_manifest(args[i + 1], o);
        }
    std::vector<std::string> positional;
    // Notices are gathered apart from o, so that those on the command line replace the manifest's
    // instead of adding to them.
    std::vector<std::string> notices;
    // The bar goes to standard error, so that is the stream which must be a terminal.
    bool progress = isatty(2);
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not see it as an option.
        // The reference a still names the option itself, which is what the error message needs.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value; see veyrand-pack build --help");
            return args[++i];
        };
        // Order matters for passwords: --password-file cancels an earlier request to ask, and an
        // --ask-password after it turns asking on again, so the later one wins. --manifest only
        // steps over its value here, the file having been loaded above. Options that can be
        // repeated append to their lists.
        if (a == "-o" || a == "--output")
            o.output = value();
        else if (a == "--manifest")
            value();
        else if (a == "--notice")
            notices.push_back(value());
        else if (a == "--description")
            o.description = value();
        else if (a == "--password")
            throw UsageError("a password on the command line can be seen by other users; use "
                             "--password-file FILE or --ask-password");
        else if (a == "--password-file")
            o.password = read_password_file(value()), o.ask_password = false;
        else if (a == "--ask-password")
            o.ask_password = true;
        else if (a == "--verify-first")
            o.verify_first = true;
        else if (a == "--search-subdirs")
            o.search_subdirs = true;
        else if (a == "--backup")
            o.backup_rule = value();
        else if (a == "--delete-backups")
            o.delete_backups = true;
        else if (a == "--quiet-update")
            o.quiet_patterns.push_back(value());
        else if (a == "--send-whole")
            o.whole_patterns.push_back(value());
        else if (a == "--keep")
            o.kept.push_back(parse_keep(value()));
        else if (a == "--no-file-times")
            o.set_file_times = false;
        else if (a == "--no-progress")
            progress = false;
        else if (a == "--stub") {
            std::string s = value();
            // Any value other than host and dos is taken as a path, so a stub file that really has
            // one of those names must be given as ./dos or ./host.
            o.stub = s == "host" ? StubKind::host : s == "dos" ? StubKind::dos : StubKind::file;
            if (o.stub == StubKind::file)
                o.stub_file = s;
        } else if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a + "; see veyrand-pack build --help");
        else
            positional.push_back(a);
    }
    if (notices.size() > 2)
        throw UsageError("--notice can be given at most twice");
    // A single notice empties the second line, so a manifest's second notice does not stay beside
    // the new first one.
    if (!notices.empty()) {
        o.notice_1 = notices[0];
        o.notice_2 = notices.size() > 1 ? notices[1] : "";
    }
    // The directories come as a pair or not at all; with none, those from the manifest stand.
    if (positional.size() == 2) {
        o.old_dir = positional[0];
        o.new_dir = positional[1];
    } else if (!positional.empty()) {
        throw UsageError("build takes OLD_DIR and NEW_DIR; see veyrand-pack build --help");
    }
    // A manifest with hand-named entries is enough by itself, without any tree to compare.
    if (o.old_dir.empty() && o.new_dir.empty() && o.hand_entries.empty())
        throw UsageError("build needs OLD_DIR and NEW_DIR (or a manifest naming them); see "
                         "veyrand-pack build --help");
    if (o.output.empty())
        throw UsageError("build needs -o INSTALLER, the file to write");
    // Only the path is settled here. Whether the file exists is tested after the planning, so that
    // a missing stub is reported together with the plan's own errors.
    fs::path stub = o.stub == StubKind::host  ? own_directory() / "veyrand-install"
                    : o.stub == StubKind::dos ? own_directory() / "INSTALL.EXE"
                                              : o.stub_file;
    // The password is asked for only once the command line has passed its checks, so a mistake
    // there does not cost the user two typings.
    if (o.ask_password)
        o.password = ask_password();

    ProgressBar bar(progress);
    Plan plan = plan_package(o, [&](size_t done, size_t total, const std::string& name) {
        bar(done, total, name);
    });
    // The findings go to the same stream as the bar, which has to be gone before the first of
    // them.
    bar.clear();
    int errors = 0;
    // A warning that many names share (a tree of long names) is shown for
    // a few of them and counted for the rest; errors are all shown.
    constexpr int SAME_WARNINGS_SHOWN = 5;
    // Counts warnings by their text, not by name. Eight names with the same warning give five
    // lines here and then one that says 3 more names.
    std::map<std::string, int> seen;
    for (const Finding& f : plan.findings) {
        errors += f.error;
        // The count goes up only for warnings, as the test for an error comes first and stops the
        // evaluation.
        if (!f.error && ++seen[f.text] > SAME_WARNINGS_SHOWN)
            continue;
        std::cerr << "veyrand-pack: " << (f.error ? "error: " : "warning: ") << f.name << ": " << f.text << "\n";
    }
    for (const auto& [text, count] : seen)
        if (count > SAME_WARNINGS_SHOWN)
            std::cerr << "veyrand-pack: warning: " << count - SAME_WARNINGS_SHOWN << " more names: " << text << "\n";
    if (!fs::is_regular_file(stub)) {
        std::cerr << "veyrand-pack: error: the stub " << stub.string()
                  << " is not there; build it first, or name one with --stub FILE\n";
        errors++;
    }
    // The test waits until everything has been reported, so the user sees all the problems in one
    // run.
    if (errors > 0) {
        std::cerr << "veyrand-pack: " << errors << (errors == 1 ? " problem" : " problems")
                  << " above; nothing was written\n";
        return EXIT_BAD;
    }
    Bytes package = build_package(plan.definition);
    write_installer(stub, package, o.output);

    const BuildSummary& s = plan.summary;
    // The size is read back from the written file, as it includes the stub, which package does
    // not.
    uint64_t installer_size = fs::file_size(o.output);
    std::printf("Wrote %s: %zu entries (%d directories made, %d removed; %d files added, %d deleted, "
                "%d updated, %d sent whole)\n",
                o.output.string().c_str(), plan.definition.entries.size(), s.made_dirs, s.removed_dirs, s.added,
                s.deleted, s.updated, s.sent_whole);
    // The percentage compares the package with the new files' bytes: 250 of 1000 is 25.0%. An
    // update that brings no new bytes prints 0.0 instead of dividing by zero.
    std::printf("%s of new files in, package %s (%.1f%%), installer %s\n", with_unit(s.bytes_in).c_str(),
                with_unit(package.size()).c_str(), s.bytes_in ? 100.0 * package.size() / s.bytes_in : 0.0,
                with_unit(installer_size).c_str());
    return EXIT_OK;
}

// The whole package is read before anything is printed, so a package that cannot be read leaves
// standard output empty, which matters to a script that parses the JSON.
int list_command(const std::vector<std::string>& args)
{
    if (wants_help(args)) {
        std::cout << LIST_HELP;
        return EXIT_OK;
    }
    bool json = false;
    std::vector<std::string> positional;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a + "; see veyrand-pack list --help");
        else
            positional.push_back(a);
    }
    if (positional.size() != 1)
        throw UsageError("list takes one INSTALLER; see veyrand-pack list --help");
    PackageView view = read_package(fs::absolute(positional[0]));
    // The path is shown as the user typed it, though the file was opened by its absolute path.
    std::cout << (json ? describe_json(view, positional[0]) : describe_text(view, positional[0]));
    return EXIT_OK;
}

int check_command(const std::vector<std::string>& args)
{
    if (wants_help(args)) {
        std::cout << CHECK_HELP;
        return EXIT_OK;
    }
    // check has no options besides help, so anything that starts with a dash is refused instead of
    // being taken for a file name.
    for (const std::string& a : args)
        if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a + "; see veyrand-pack check --help");
    if (args.empty() || args.size() > 2)
        throw UsageError("check takes INSTALLER and an optional DIR; see veyrand-pack check --help");
    fs::path dir = args.size() == 2 ? fs::path(args[1]) : fs::current_path();
    // Tested here so that a wrong directory gives a plain message before the package is read.
    if (!fs::is_directory(dir))
        throw UsageError(dir.string() + " is not a directory");
    CheckReport report = check_installed(fs::absolute(args[0]), dir);
    std::cout << report.text;
    // Status 1 says that the check ran and some update entry would fail; bad input throws and ends
    // in status 2 instead.
    return report.all_usable ? EXIT_OK : 1;
}

// Only sorts the arguments into TryOptions. try_installer does the run and the comparison, and its
// result becomes the exit status unchanged.
int try_command(const std::vector<std::string>& args)
{
    if (wants_help(args)) {
        std::cout << TRY_HELP;
        return EXIT_OK;
    }
    TryOptions o;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value; see veyrand-pack try --help");
            return args[++i];
        };
        // Both options set the same field, so if both are given the later one wins.
        if (a == "--input" || a == "--password-file")
            o.input = value();
        else if (a == "--keep")
            o.keep = value();
        else if (!a.empty() && a[0] == '-')
            throw UsageError("unknown option " + a + "; see veyrand-pack try --help");
        else
            positional.push_back(a);
    }
    if (positional.size() < 2 || positional.size() > 3)
        throw UsageError("try takes INSTALLER, OLD_DIR and an optional NEW_DIR; see veyrand-pack try --help");
    o.installer = positional[0];
    o.old_dir = positional[1];
    // Without NEW_DIR, o.new_dir keeps its default and there is no tree to compare the result
    // with.
    if (positional.size() == 3)
        o.new_dir = positional[2];
    return try_installer(o);
}

}  // namespace

// Picks the command by the first argument and hands it the rest. Each command returns its exit
// status or throws, and exceptions end here as one line on standard error with status 2.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // With no command the help goes to standard error and counts as bad usage; asked for by
        // name, it goes to standard output with status 0.
        std::cerr << MAIN_HELP;
        return EXIT_BAD;
    }
    std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "build")
            return build_command(args);
        if (command == "list")
            return list_command(args);
        if (command == "check")
            return check_command(args);
        if (command == "try")
            return try_command(args);
        if (command == "-h" || command == "--help" || command == "help") {
            std::cout << MAIN_HELP;
            return EXIT_OK;
        }
        std::cerr << "veyrand-pack: unknown command \"" << command << "\"\n\n" << MAIN_HELP;
        return EXIT_BAD;
    } catch (const std::exception& e) {
        std::cerr << "veyrand-pack: " << e.what() << "\n";
        return EXIT_BAD;
    }
}
