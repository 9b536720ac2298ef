// Mapping files read-only, and keeping the mapped pages that count in the
// process's resident set bounded. A file is read through its mapping in any
// order (the delta encoder probes the old file at random), so no reader can
// say which windows it is done with; instead, a watcher drops the pages of
// every large mapping whenever the mapped files hold more than a budget of
// the resident set. The pages are clean copies of the file: touched again,
// they come back from the page cache without a read from the disk.
#include "system/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace veyrand {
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

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path)
{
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
    }
    close(fd);
    if (size_ >= WATCHED_SIZE_MIN) {
        watcher().add(data_, size_);
        watched_ = true;
    }
}

MappedFile::~MappedFile()
{
    auto unmap = [this] { munmap(const_cast<uint8_t*>(data_), size_); };
    if (watched_)
        watcher().remove(data_, unmap);
    else if (data_ != nullptr)
        unmap();
}

}  // namespace veyrand
