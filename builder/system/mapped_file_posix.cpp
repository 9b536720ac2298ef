// Mapping files read-only, and keeping the mapped pages that count in the
// process's resident set bounded. A file is read through its mapping in any
// order (the delta encoder probes the old file at random), so no reader can
// say which windows it is done with; instead, a watcher drops the pages of
// every large mapping whenever the mapped files hold more than a budget of
// the resident set. The pages are clean copies of the file: touched again,
// they come back from the page cache without a read from the disk.
#include "system/mapped_file.h"

#include "system/mapped_changes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace veyrand::system {
namespace {

// Mappings smaller than this are never trimmed: a whole tree of small files
// is mapped one file at a time.
constexpr size_t WATCHED_SIZE_MIN = size_t(32) << 20;
// Resident bytes of mapped files above which the watched mappings' pages
// are dropped.
constexpr uint64_t FILE_RESIDENT_MAX = uint64_t(128) << 20;
// How often the watcher looks: page faults bring in at most a few hundred
// megabytes in that time.
constexpr auto WATCH_PERIOD = std::chrono::milliseconds(20);

// The resident bytes of the process that are pages of files, from the
// kernel's own count.
uint64_t resident_file_bytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    unsigned long size = 0, resident = 0, shared = 0;
    int got = std::fscanf(f, "%lu %lu %lu", &size, &resident, &shared);
    std::fclose(f);
    return got == 3 ? uint64_t(shared) * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The large mappings in use, and the thread that trims them while any is.
class Watcher {
public:
    void add(const uint8_t* data, size_t size)
    {
        std::lock_guard lock(mutex_);
        mappings_[data] = size;
        if (!thread_.joinable())
            thread_ = std::jthread([this](std::stop_token stop) { watch(stop); });
    }

    // Under the lock, so that the mapping is never trimmed while it goes.
    template <class Unmap>
    void remove(const uint8_t* data, const Unmap& unmap)
    {
        std::jthread ended;
        {
            std::lock_guard lock(mutex_);
            mappings_.erase(data);
            unmap();
            if (mappings_.empty())
                ended = std::move(thread_);
        }
        if (ended.joinable()) {
            ended.request_stop();
            wake_.notify_all();
        }
    }

private:
    void watch(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            wake_.wait_for(lock, stop, WATCH_PERIOD, [] { return false; });
            if (resident_file_bytes() <= FILE_RESIDENT_MAX)
                continue;
            for (const auto& [data, size] : mappings_)
                madvise(const_cast<uint8_t*>(data), size, MADV_DONTNEED);
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::map<const uint8_t*, size_t> mappings_;
    std::jthread thread_;
};

Watcher& watcher()
{
    static Watcher w;
    return w;
}

// A file that grows shorter while mapped leaves pages of the mapping with
// no bytes behind them, and reading one raises SIGBUS. The handler puts a
// page of zeros in the place of each such page and notes the mapping cut
// short, so the read goes on and the build refuses what it read. It reads
// the slots through atomics alone; a slot is filled before it is marked
// in use and cleared before its mapping goes.
struct Guarded {
    std::atomic<uintptr_t> begin{0};
    std::atomic<size_t> size{0};
    std::atomic<bool> cut_short{false};
};
constexpr int GUARDED_MAX = 1024;  // far more mappings than the builder holds at once
Guarded guarded[GUARDED_MAX];
std::mutex guarded_mutex;
struct sigaction earlier_bus_action;
uintptr_t page_size = 4096;

// mmap and sigaction are system calls, which a signal handler may make.
void on_bus_error(int signal_number, siginfo_t* info, void*)
{
    uintptr_t at = uintptr_t(info->si_addr);
    for (Guarded& g : guarded) {
        uintptr_t begin = g.begin.load();
        if (begin == 0 || at < begin || at - begin >= g.size.load())
            continue;
        void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
        if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        g.cut_short.store(true);
        return;
    }
    // No mapped file's: the access is made again under the action there
    // was before.
    sigaction(signal_number, &earlier_bus_action, nullptr);
}

int guard(const uint8_t* data, size_t size)
{
    std::lock_guard lock(guarded_mutex);
    static bool handling = false;
    if (!handling) {
        page_size = uintptr_t(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &earlier_bus_action);
        handling = true;
    }
    for (int k = 0; k < GUARDED_MAX; k++)
        if (guarded[k].begin.load() == 0) {
            guarded[k].cut_short.store(false);
            guarded[k].size.store(size);
            guarded[k].begin.store(uintptr_t(data));
            return k;
        }
    return -1;
}

// Whether the mapping was cut short; its slot is free again.
bool unguard(int slot)
{
    if (slot < 0)
        return false;
    std::lock_guard lock(guarded_mutex);
    guarded[slot].begin.store(0);
    return guarded[slot].cut_short.load();
}

int64_t nanoseconds_of(const struct timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) : path_(path)
{
    FileSignature at_start = signature_of(path);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(path.string() + ": cannot be read: " + std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        throw std::runtime_error(path.string() + ": cannot be examined: " + std::strerror(e));
    }
    size_ = (size_t)st.st_size;
    if (size_ > 0) {
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            int e = errno;
            close(fd);
            throw std::runtime_error(path.string() + ": cannot be read: " + std::strerror(e));
        }
        data_ = static_cast<const uint8_t*>(p);
        guard_ = guard(data_, size_);
    }
    // Kept open, so that a change to the file mapped is told apart from
    // another file put in its place.
    handle_ = fd;
    opened_size_ = uint64_t(st.st_size);
    opened_time_ = nanoseconds_of(st.st_mtim);
    note_mapped(path, at_start);
    if (size_ >= WATCHED_SIZE_MIN) {
        watcher().add(data_, size_);
        watched_ = true;
    }
}

MappedFile::~MappedFile()
{
    bool cut_short = unguard(guard_);
    auto unmap = [this] { munmap(const_cast<uint8_t*>(data_), size_); };
    if (watched_)
        watcher().remove(data_, unmap);
    else if (data_ != nullptr)
        unmap();
    struct stat st;
    bool changed = cut_short || fstat(int(handle_), &st) != 0 ||
                   uint64_t(st.st_size) != opened_size_ ||
                   nanoseconds_of(st.st_mtim) != opened_time_;
    close(int(handle_));
    note_unmapped(path_, changed);
}

}  // namespace veyrand::system
