// The package writer's files on a POSIX system: descriptors, with reads
// and writes that a signal cuts short taken up again.
#include "system/host_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace veyrand {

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

}  // namespace veyrand
