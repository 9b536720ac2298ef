// End-to-end support: make a real installer (the host stub with a package
// appended) in a scratch directory, lay out a tree, run the installer there
// and read back its console bytes, exit status and the resulting tree.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "writer/installer_file.h"
#include "writer/package_writer.h"

namespace veyrand::test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed (with
// read-only files made writable first) when the object goes.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// What a tree holds: "name" -> contents for a file, "name/" for a directory.
// Names use '/' and are relative to the tree's root.
using Tree = std::map<std::string, std::string>;

void write_tree(const fs::path& root, const Tree& tree);
Tree read_tree(const fs::path& root);
void set_read_only(const fs::path& file, bool read_only);
bool is_read_only(const fs::path& file);

struct RunResult {
    std::string out;  // standard output bytes
    std::string err;  // standard error bytes
    int status = -1;  // exit status; -1 when killed by a signal
};

// Runs an executable in cwd with stdin_text on standard input (TZ=UTC).
RunResult run_program(const fs::path& program, const fs::path& cwd,
                      const std::string& stdin_text = "",
                      const std::vector<std::string>& args = {});

// The directory held as another run of the host installer holds it (an
// exclusive lock on the directory itself) for as long as the object lives.
class DirectoryHeld {
public:
    explicit DirectoryHeld(const fs::path& directory);
    ~DirectoryHeld();
    DirectoryHeld(const DirectoryHeld&) = delete;
    DirectoryHeld& operator=(const DirectoryHeld&) = delete;

private:
    int fd_;
};

// The one line of an installer started while another run holds its
// directory, which ends it with status 6 before anything is shown or
// changed.
inline const std::string DIRECTORY_BUSY =
    "Another installer is running in this directory: nothing was changed.\r\n";

// The host stub built beside the tests.
fs::path host_stub();
// Writes host_stub() + the package of definition to path.
fs::path make_installer(const writer::PackageDefinition& definition, const fs::path& path);

// A printable form of console bytes for readable test failures: CR, LF,
// backspace and bytes outside ASCII are shown as escapes.
std::string visible(const std::string& bytes);

// Bytes of a string, and a string of bytes, for building entries in tests.
writer::Bytes bytes_of(const std::string& text);

// A row of the alternatives item of an update that serves other old
// versions: an old version's whole file, or the version that lacks the
// file, and the delta stream that rebuilds the new version from it.
struct AlternativeOld {
    std::string old_file;
    writer::Bytes delta;
    bool absent = false;
};
// The item: the tag, the count, a row for each and their streams in row
// order.
writer::Bytes alternatives_item(const std::vector<AlternativeOld>& olds, const char* tag = "VALT");

// Whether the last part of path is a name the installer gives its
// temporary files: "~", seven hexadecimal digits and ".TMP" (a file being
// built), ".KPT" (a kept region's copy) or ".OLD" (a file moved aside).
bool is_temporary_name(const std::string& path);

// The one line of an installer given any argument, which ends it with
// status 2 before anything is read or changed.
inline const std::string NO_OPTIONS =
    "This installer takes no options: run it with none, in the application's directory.\r\n";

// The console texts that every run prints with the standard messages.
std::string title_lines();  // messages 0 to 3
// The title veyrand-pack gives a host installer when none is asked for: the
// standard first line, then the host's own system in place of MS-DOS.
std::string host_title_lines();
// A host installer's console as the MS-DOS installer of the same package
// writes it: the default title names MS-DOS in place of the host.
std::string with_msdos_title(std::string host_console);
// Title lines, the line end, what is shown before the password (the
// description and its two spaces), and the two line ends before the entries.
std::string opening(const std::string& shown = "");
// The failure report's heading and names; empty for no names.
std::string failure_report(const std::vector<std::string>& failed);
// The summary with six counts and the failure report's names, as printed
// at the end of a run (without the two final line ends).
std::string summary(int dirs_added, int dirs_deleted, int files_added, int files_deleted,
                    int files_updated, int files_up_to_date,
                    const std::vector<std::string>& failed = {});
// The whole console of a run that reaches the summary: the opening with what
// is shown before the password, the entries' lines, the summary and the two
// final line ends.
std::string complete_run(const std::string& entries, const std::string& summary_text,
                         const std::string& shown = "");

}  // namespace veyrand::test
