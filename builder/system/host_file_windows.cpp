// The package writer's files on Windows: handles, with reads and writes at
// an offset given with each call, and the system's errors told as the
// errno values the writer words its messages from.
#include "system/host_file.h"

#include <windows.h>

#include <cerrno>

namespace veyrand::system {
namespace {

HANDLE handle_of(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Sets errno from the last Windows error.
void take_last_error()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    default:
        errno = EIO;
    }
}

bool failed()
{
    take_last_error();
    return false;
}

long long failed_count()
{
    take_last_error();
    return -1;
}

OVERLAPPED at_offset(uint64_t offset)
{
    OVERLAPPED where = {};
    where.Offset = DWORD(offset);
    where.OffsetHigh = DWORD(offset >> 32);
    return where;
}

// One call moves at most this much, which a DWORD holds.
constexpr size_t CALL_MAX = size_t(1) << 30;

}  // namespace

HostFile::~HostFile() { close(); }

bool HostFile::open(const std::filesystem::path& path, Mode mode)
{
    bool create = mode == Mode::create;
    HANDLE h = CreateFileW(path.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failed();
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

long long HostFile::read(void* buffer, size_t count)
{
    DWORD done = 0;
    if (!ReadFile(handle_of(handle_), buffer, DWORD(count < CALL_MAX ? count : CALL_MAX), &done,
                  nullptr))
        return failed_count();
    return done;
}

long long HostFile::read_at(void* buffer, size_t count, uint64_t offset)
{
    OVERLAPPED where = at_offset(offset);
    DWORD done = 0;
    if (!ReadFile(handle_of(handle_), buffer, DWORD(count < CALL_MAX ? count : CALL_MAX), &done,
                  &where))
        // A read from the end of the file on finds its end, as on POSIX.
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : failed_count();
    return done;
}

long long HostFile::write_at(const void* buffer, size_t count, uint64_t offset)
{
    OVERLAPPED where = at_offset(offset);
    DWORD done = 0;
    if (!WriteFile(handle_of(handle_), buffer, DWORD(count < CALL_MAX ? count : CALL_MAX), &done,
                   &where))
        return failed_count();
    return done;
}

bool HostFile::resize(uint64_t size)
{
    LARGE_INTEGER end;
    end.QuadPart = (LONGLONG)size;
    if (!SetFilePointerEx(handle_of(handle_), end, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handle_of(handle_)))
        return failed();
    return true;
}

bool HostFile::close()
{
    if (handle_ == -1)
        return true;
    bool closed = CloseHandle(handle_of(handle_)) != 0;
    handle_ = -1;
    return closed || failed();
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0 || failed();
}

unsigned long process_number() { return GetCurrentProcessId(); }

// A console's Ctrl+C ends the process from a thread of its own while the
// file is still open, when Windows will not remove it; the file stays.
RemovedIfInterrupted::RemovedIfInterrupted(const std::filesystem::path&) {}

RemovedIfInterrupted::~RemovedIfInterrupted() {}

}  // namespace veyrand::system
