// The QEMU monitor over a Unix socket.
#include "freedos/qemu_monitor.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace veyrand::freedos {

namespace fs = std::filesystem;

namespace {

// Both the dump request and the walk over the cells are sized from these, so 25 × 80 cells of two
// bytes make a request for 4000 bytes.
const int ROWS = 25, COLUMNS = 80;
const char* const PROMPT = "(qemu) ";

// Owns one socket descriptor, closed by the destructor and not copyable, since two owners would
// close it twice. A failed connect or write leaves fd_ at -1.
class MonitorConnection {
public:
    explicit MonitorConnection(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = socket.string();
        if (fd_ < 0 || path.size() >= sizeof address.sun_path)
            return;
        // The length test above leaves room for the terminating null, which is copied along with
        // the path.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~MonitorConnection()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    MonitorConnection(const MonitorConnection&) = delete;
    MonitorConnection& operator=(const MonitorConnection&) = delete;
    bool open() const { return fd_ >= 0; }

    // What the monitor writes up to its next prompt, or up to a second of
    // silence.
    std::string until_prompt()
    {
        std::string text;
        char buffer[4096];
        // poll waits at most a second for each piece of output, so a silent monitor cannot hold
        // the caller for good. The search runs over the whole text gathered so far because a
        // prompt may arrive split between two reads.
        pollfd p{fd_, POLLIN, 0};
        while (text.find(PROMPT) == std::string::npos && poll(&p, 1, 1000) > 0) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    void send(const std::string& command)
    {
        std::string line = command + "\n";
        if (write(fd_, line.data(), line.size()) < 0)
            close_now();
    }

private:
    void close_now()
    {
        // With fd_ at -1 the destructor does not close it again, and poll ignores a negative
        // descriptor, so a later until_prompt times out and returns nothing.
        close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// The bytes of an xp listing ("00000000000b8000: 0x41 0x07 ..."), in order.
std::vector<unsigned char> listed_bytes(const std::string& text)
{
    std::vector<unsigned char> bytes;
    size_t at = 0;
    // The leading space matters: it picks out the values and passes over the address that opens
    // each line of the listing.
    while ((at = text.find(" 0x", at)) != std::string::npos) {
        at += 3;
        bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

std::string monitor_option(const fs::path& socket)
{
    return "unix:" + socket.string() + ",server=on,wait=off";
}

std::string read_screen(const fs::path& socket)
{
    MonitorConnection monitor(socket);
    if (!monitor.open())
        return "";
    // The greeting and its prompt are read off first; otherwise the next until_prompt would stop
    // at that old prompt and miss the listing.
    monitor.until_prompt();
    monitor.send("xp /" + std::to_string(ROWS * COLUMNS * 2) + "xb 0xb8000");
    std::string listing = monitor.until_prompt();
    // The colon tells the listing's first address from an echo of the command, whose " 0xb8000"
    // would otherwise be taken for a byte of the screen.
    size_t start = listing.find("0xb8000:");
    if (start == std::string::npos)
        start = listing.find("b8000:");
    std::vector<unsigned char> bytes = listed_bytes(
        start == std::string::npos ? "" : listing.substr(start));
    std::string screen;
    for (int row = 0; row < ROWS; row++) {
        std::string line;
        for (int column = 0; column < COLUMNS; column++) {
            // Each cell is a character byte followed by a colour byte, so only even offsets are
            // read: row 1, column 0 is byte 160. Cells beyond a short listing become spaces.
            size_t cell = static_cast<size_t>(row * COLUMNS + column) * 2;
            char c = cell < bytes.size() ? static_cast<char>(bytes[cell]) : ' ';
            line += c >= ' ' && c < 0x7F ? c : ' ';
        }
        // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        screen += line + "\n";
    }
    return screen;
}

void quit_machine(const fs::path& socket)
{
    MonitorConnection monitor(socket);
    if (!monitor.open())
        return;
    monitor.until_prompt();
    monitor.send("quit");
    // Reading on keeps the connection up until QEMU closes it, prompts again or stays silent for a
    // second.
    monitor.until_prompt();
}

}  // namespace veyrand::freedos
