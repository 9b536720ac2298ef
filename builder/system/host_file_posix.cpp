// The package writer's files on a POSIX system: descriptors, with reads
// and writes that a signal cuts short taken up again.
#include "system/host_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace veyrand::system {

HostFile::~HostFile() { close(); }

bool HostFile::open(const std::filesystem::path& path, Mode mode)
{
    int flags = mode == Mode::read ? O_RDONLY : O_RDWR | O_CREAT | O_TRUNC;
    handle_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    return handle_ >= 0;
}

long long HostFile::read(void* buffer, size_t count)
{
    ssize_t n;
    do
        n = ::read(int(handle_), buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

long long HostFile::read_at(void* buffer, size_t count, uint64_t offset)
{
    ssize_t n;
    do
        n = ::pread(int(handle_), buffer, count, off_t(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

long long HostFile::write_at(const void* buffer, size_t count, uint64_t offset)
{
    ssize_t n;
    do
        n = ::pwrite(int(handle_), buffer, count, off_t(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

bool HostFile::resize(uint64_t size) { return ::ftruncate(int(handle_), off_t(size)) == 0; }

bool HostFile::close()
{
    if (handle_ < 0)
        return true;
    int closed = ::close(int(handle_));
    handle_ = -1;
    return closed == 0;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

unsigned long process_number() { return (unsigned long)getpid(); }

namespace {

// The watched files, as the signal handler reads them: a path is written
// before its slot is marked in use, and the slot is cleared before the
// path is reused, so the handler never reads a half-written name.
constexpr int WATCHED_MAX = 8;
struct WatchedFile {
    std::atomic<bool> in_use{false};
    char path[PATH_MAX];
};
WatchedFile watched[WATCHED_MAX];
std::mutex watched_mutex;

const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Only unlink, sigaction and raise, which a signal handler may call.
void remove_watched_and_end(int signal_number)
{
    for (WatchedFile& w : watched)
        if (w.in_use.load())
            unlink(w.path);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

// Once per process; a signal the process was started ignoring (a build
// under nohup) stays ignored.
void catch_ending_signals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    for (int s : ENDING_SIGNALS) {
        struct sigaction before {};
        sigaction(s, nullptr, &before);
        if (before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_watched_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : ENDING_SIGNALS)
            sigaddset(&action.sa_mask, other);
        sigaction(s, &action, nullptr);
    }
}

}  // namespace

RemovedIfInterrupted::RemovedIfInterrupted(const std::filesystem::path& file)
{
    std::lock_guard lock(watched_mutex);
    catch_ending_signals();
    const std::string& name = file.native();
    if (name.size() >= PATH_MAX)
        return;
    for (int k = 0; k < WATCHED_MAX; k++)
        if (!watched[k].in_use.load()) {
            std::memcpy(watched[k].path, name.c_str(), name.size() + 1);
            watched[k].in_use.store(true);
            slot_ = k;
            return;
        }
}

RemovedIfInterrupted::~RemovedIfInterrupted()
{
    if (slot_ < 0)
        return;
    std::lock_guard lock(watched_mutex);
    watched[slot_].in_use.store(false);
}

}  // namespace veyrand::system
