// The reader delivers no byte beyond the size identification measured: a
// file that has grown since is read only that far, and one that has shrunk
// reads short, which its reader notes instead of passing stale bytes on.
#include "update/source_reader.h"

SourceReader source_reader;

// A failed seek gives this position.
const uint32_t SEEK_FAILED = 0xFFFFFFFFu;

bool open_source(const char* path)
{
    SourceReader& r = source_reader;
    r.size = 0;
    r.position = 0;
    r.handle = open_file(path, OPEN_READ);
    if (r.handle == NO_HANDLE)
        return false;
    uint32_t size = seek_handle(r.handle, 0, SEEK_FROM_END);
    if (size == SEEK_FAILED || seek_handle(r.handle, 0, SEEK_FROM_START) != 0) {
        close_source();
        return false;
    }
    r.size = size;
    return true;
}

bool reopen_source(const char* path)
{
    SourceReader& r = source_reader;
    r.handle = open_file(path, OPEN_READ);
    return r.handle != NO_HANDLE;
}

void close_source()
{
    SourceReader& r = source_reader;
    close_handle(r.handle);
    r.handle = NO_HANDLE;
}

// A refill never takes more than the file holds from position on, so the
// fast path of next_source_byte never passes size.
uint8_t next_source_byte_refill()
{
    SourceReader& r = source_reader;
    if (r.position >= r.size)
        return 0;
    uint32_t left = r.size - r.position;
    uint16_t count = left >= SOURCE_BUFFER_SIZE ? SOURCE_BUFFER_SIZE : (uint16_t)left;
    // The file ends where identification measured it, so a short read
    // means it could not be read; the older bytes left in the buffer must
    // not pass for its contents.
    if (read_handle(r.handle, r.buffer, count) != count)
        r.read_short = true;
    r.index = 0;
    r.limit = count;
    r.position++;
    return r.buffer[r.index++];
}

void restart_source()
{
    SourceReader& r = source_reader;
    r.index = SOURCE_BUFFER_SIZE;
    r.limit = SOURCE_BUFFER_SIZE;
    r.position = 0;
    r.read_short = false;
}
