// The DOS file services that the builder's check reads installed files
// with on Windows: the C runtime's descriptors in binary mode, opened by
// the host layer's resolution and its read-only rule.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "platform/dos.h"
#include "platform/host/host_io.h"
#include "platform/host/host_paths.h"

using namespace host;

DosHandle open_file(const char* path, uint8_t mode)
{
    HostPath p;
    bool write = mode == OPEN_READ_WRITE;
    if (!file_to_open(path, write, &p))
        return NO_HANDLE;
    int fd = _open(p.full, (write ? _O_RDWR : _O_RDONLY) | _O_BINARY | _O_NOINHERIT);
    // DOS handles are 16-bit and positive; a descriptor beyond them is closed.
    if (fd > 0x7FFF) {
        _close(fd);
        return NO_HANDLE;
    }
    return fd < 0 ? NO_HANDLE : (DosHandle)fd;
}

uint16_t read_handle(DosHandle handle, void* buffer, uint16_t count)
{
    return (uint16_t)read_all(handle, (uint8_t*)buffer, count);
}

uint32_t seek_handle(DosHandle handle, uint32_t offset, uint8_t origin)
{
    long long result = origin == SEEK_FROM_END
                           ? _lseeki64(handle, (long long)(int32_t)offset, SEEK_END)
                           : _lseeki64(handle, (long long)offset, SEEK_SET);
    return result < 0 ? 0xFFFFFFFFu : (uint32_t)result;
}

void close_handle(DosHandle handle)
{
    if (handle >= 0)
        _close(handle);
}
