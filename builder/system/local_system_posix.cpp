// The builder's questions to a POSIX system: /proc for its own place,
// /dev/tty with echo off for a typed password, stat and access for files.
#include "system/local_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace veyrand::system {

namespace fs = std::filesystem;

namespace {

// Echo goes off before the prompt appears and comes back once the line ends. End of input or a
// failed read ends the line just as a newline does, so the result may be empty or partial.
std::string read_terminal_line(int fd, const std::string& prompt)
{
    termios saved{};
    bool have_terminal = tcgetattr(fd, &saved) == 0;
    if (have_terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        // TCSAFLUSH also drops input typed but not yet read, so keys pressed before the prompt
        // don't become part of the answer.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ssize_t ignored = write(fd, prompt.data(), prompt.size());
    (void)ignored;
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    if (have_terminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The newline typed was not echoed, so the cursor is moved on here.
    ignored = write(fd, "\n", 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

fs::path own_directory()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : self.parent_path();
}

bool error_output_is_terminal() { return isatty(2); }

std::optional<std::vector<std::string>> read_hidden_lines(const std::vector<std::string>& prompts)
{
    // The controlling terminal is opened by name, so prompts work even when standard input and
    // output are redirected.
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::vector<std::string> lines;
    for (const std::string& prompt : prompts)
        lines.push_back(read_terminal_line(fd, prompt));
    close(fd);
    return lines;
}

time_t modification_time(const fs::path& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mtime;
}

// Also false for a missing file; access judges by the real user, not the effective one.
bool readable(const fs::path& path) { return access(path.c_str(), R_OK) == 0; }

}  // namespace veyrand::system
