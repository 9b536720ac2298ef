/*
 * Supplies end-to-end tests with their surroundings: scratch directories, trees moved between
 * memory and disk, a child process with its console captured, and the console text to expect.
 * Trees are maps in both directions, so a test can compare whole directories as values. The
 * expected text is built from small pieces, which complete_run joins in printing order, and it is
 * meant for byte-for-byte comparison, so spaces and CR LF pairs matter. Setup failures throw
 * std::runtime_error, while a child's own failure comes back as a status.
 */
#include "support/e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "format/alternatives.h"
#include "format/checksum.h"

namespace veyrand::test {

Scratch::Scratch()
{
    // An empty TMPDIR counts as unset; otherwise the pattern would begin at the root directory.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
                          "/veyrand-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory");
    path_ = name.data();
}

Scratch::~Scratch()
{
    // The error_code overloads keep this destructor from throwing. A directory gets its owner
    // permissions back before increment descends into it, so one that a test made unreadable or
    // read-only can still be entered and emptied.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void write_tree(const fs::path& root, const Tree& tree)
{
    fs::create_directories(root);
    for (const auto& [name, contents] : tree) {
        fs::path path = root / name;
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        // Parents are made on demand, so a tree may name "A/X" without listing "A/".
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
    }
}

// Each directory found gets its own key, even when it holds files: a tree written as {"A/X"} reads
// back as {"A/", "A/X"}, and expected trees must list both.
Tree read_tree(const fs::path& root)
{
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).generic_string();
        if (entry.is_directory()) {
            tree[name + "/"] = "";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[name] = std::string(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
        }
    }
    return tree;
}

// The two directions are not exact opposites: setting clears the write bits of owner, group and
// others, while clearing restores the owner's alone. A file of mode 0664 goes to 0444 and comes
// back as 0644. is_read_only looks at the owner's bit only.
void set_read_only(const fs::path& file, bool read_only)
{
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write |
                            fs::perms::others_write;
    if (read_only)
        fs::permissions(file, write, fs::perm_options::remove);
    else
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

bool is_read_only(const fs::path& file)
{
    return (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// LOCK_NB makes a directory that is already locked an immediate exception instead of a wait. The
// lock belongs to this open descriptor, so closing it in the destructor releases the directory.
DirectoryHeld::DirectoryHeld(const fs::path& directory)
    : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot hold " + directory.string());
}

DirectoryHeld::~DirectoryHeld() { close(fd_); }

// Feeds standard input and drains both outputs from a single poll loop, then collects the exit
// status. Serving them in turn could deadlock: the child may stop on a full output pipe while the
// parent waits to write more input.
RunResult run_program(const fs::path& program, const fs::path& cwd, const std::string& stdin_text,
                      const std::vector<std::string>& args)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("cannot make pipes");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Once copied to 0, 1 and 2 the originals must go; a child still holding the write end of
        // its own input would never see end of file there.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        setenv("TZ", "UTC", 1);
        // The console's bytes as MS-DOS prints them, which the tests compare,
        // whatever the output is.
        setenv("VEYRAND_CONSOLE", "dos", 1);
        // The strings are all in place before pointers to them are taken, since growing the vector
        // could move them.
        std::vector<std::string> argv_text = {program.string()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit leaves the test process's exit handlers and buffered
        // output, copied by fork, alone; 127 here and 126 for a failed chdir come back as ordinary
        // statuses.
        _exit(127);
    }
    // The parent drops the child's ends, or its reads would never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult result;
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of more than the pipe can hold would stall the loop and leave the
        // outputs undrained.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    // Runs until both outputs reach end of file, whether or not the input was fully taken.
    while (out_fd >= 0 || err_fd >= 0) {
        // poll skips entries with a negative descriptor and clears their revents, so setting a
        // finished stream to -1 is enough to retire it.
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0)
            break;
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(in_fd, stdin_text.data() + written, stdin_text.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // Closing after the last byte gives the child its end of file; a child that reads to
            // the end would otherwise wait forever.
            if (n < 0 || written == stdin_text.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
        for (int k = 0; k < 2; k++) {
            int& fd = k == 0 ? out_fd : err_fd;
            if (fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fd);
                fd = -1;
            } else {
                (k == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    if (in_fd >= 0)
        close(in_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

fs::path host_stub() { return VEYRAND_HOST_STUB; }

fs::path make_installer(const writer::PackageDefinition& definition, const fs::path& path)
{
    writer::write_installer(host_stub(), build_package(definition), path);
    return path;
}

writer::Bytes bytes_of(const std::string& text) { return writer::Bytes(text.begin(), text.end()); }

// Lays out the tag, a 2-byte count, a 10-byte row per old version (checksum 2, size 4, delta
// length 4), then the streams. With two rows the first stream begins 22 bytes after the tag. No
// offsets are stored, so the streams must follow in row order.
writer::Bytes alternatives_item(const std::vector<AlternativeOld>& olds, const char* tag)
{
    writer::Bytes item(tag, tag + ALTERNATIVES_TAG_SIZE);
    // Low byte first: put(300, 2) appends 0x2C, 0x01.
    auto put = [&](uint32_t value, int bytes) {
        for (int k = 0; k < bytes; k++)
            item.push_back((uint8_t)(value >> (8 * k)));
    };
    put((uint32_t)olds.size(), 2);
    for (const AlternativeOld& a : olds) {
        uint32_t size = (uint32_t)a.old_file.size();
        // An absent version is marked by checksum 0 together with ABSENT_OLD_SIZE; its old_file is
        // ignored.
        put(a.absent ? 0 : file_checksum((const uint8_t*)a.old_file.data(), size, 0, 0), 2);
        put(a.absent ? ABSENT_OLD_SIZE : size, 4);
        put((uint32_t)a.delta.size(), 4);
    }
    for (const AlternativeOld& a : olds)
        item.insert(item.end(), a.delta.begin(), a.delta.end());
    return item;
}

bool is_temporary_name(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.size() != 12 || name[0] != '~' || name[8] != '.')
        return false;
    // The search starts after "~", so the first character that is not an uppercase hexadecimal
    // digit must be the dot at index 8. "~00012AF.TMP" passes; lowercase digits do not.
    if (name.find_first_not_of("0123456789ABCDEF", 1) != 8)
        return false;
    std::string extension = name.substr(9);
    return extension == "TMP" || extension == "KPT" || extension == "OLD";
}

std::string title_lines()
{
    auto messages = writer::standard_messages();
    return messages[MSG_TITLE] + messages[MSG_TITLE_PLATFORM] + messages[MSG_NOTICE_1] +
           messages[MSG_NOTICE_2];
}

std::string host_title_lines()
{
    auto messages = writer::standard_messages();
    return messages[MSG_TITLE] + " (Linux version)";
}

// Replaces the first occurrence only, and returns the text unchanged when a package has a title of
// its own.
std::string with_msdos_title(std::string host_console)
{
    size_t at = host_console.find(host_title_lines());
    if (at != std::string::npos)
        host_console.replace(at, host_title_lines().size(), title_lines());
    return host_console;
}

// With nothing shown, the title is still followed by three line ends.
std::string opening(const std::string& shown)
{
    return title_lines() + "\r\n" + shown + "\r\n" + "\r\n";
}

std::string summary(int dirs_added, int dirs_deleted, int files_added, int files_deleted,
                    int files_updated, int files_up_to_date, const std::vector<std::string>& failed)
{
    auto count = [](int n) {
        // Room for five digits and the terminating zero: 7 becomes "00007".
        char digits[6];
        snprintf(digits, sizeof digits, "%05d", n);
        return std::string(digits);
    };
    std::string text = "\r\n\r\n\r\nUpdate Complete!\r\n";
    text += "\r\nDirectories Added ....." + count(dirs_added);
    text += "\r\nDirectories Deleted ..." + count(dirs_deleted);
    text += "\r\nFiles Added ..........." + count(files_added);
    text += "\r\nFiles Deleted ........." + count(files_deleted);
    text += "\r\nFiles Updated ........." + count(files_updated);
    text += "\r\nFiles Up To Date ......" + count(files_up_to_date);
    return text + failure_report(failed);
}

std::string complete_run(const std::string& entries, const std::string& summary_text,
                         const std::string& shown)
{
    return opening(shown) + entries + summary_text + "\r\n\r\n";
}

// Each name is followed by a space before its line end, which is part of the expected bytes.
std::string failure_report(const std::vector<std::string>& failed)
{
    if (failed.empty())
        return "";
    std::string text = "\r\n\r\nUnable to Update the following files:\r\n";
    for (const std::string& name : failed)
        text += name + " \r\n";
    return text;
}

}  // namespace veyrand::test

namespace veyrand::test {

// A line feed is shown as an escape and also breaks the line, so failures stay readable line by
// line. Backslashes are doubled to tell a real one from an escape. The loop variable is unsigned
// so that bytes from 0x80 up compare correctly and print as two digits, such as \xDB.
std::string visible(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n\n";
        else if (c == '\b')
            text += "\\b";
        else if (c == '\\')
            text += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else
            text += static_cast<char>(c);
    }
    return text;
}

}  // namespace veyrand::test
