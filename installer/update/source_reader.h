// The buffered reader of installed files, read front to back by
// identification and by the rebuild of an update entry.
#ifndef VEYRAND_UPDATE_SOURCE_READER_H
#define VEYRAND_UPDATE_SOURCE_READER_H

#include <stdint.h>

#include "base/text.h"
#include "platform/dos.h"

const uint16_t SOURCE_BUFFER_SIZE = 4096;

struct SourceReader {
    DosHandle handle;   // the open installed file while it is read
    uint32_t size;      // length of the file identified last
    uint32_t position;  // bytes delivered since restart_source, <= size
    uint16_t index;     // next byte in buffer
    uint16_t limit;     // bytes of buffer from the last refill; index == limit: refill first
    bool read_short;    // a refill since restart_source got fewer bytes than the file holds
    uint8_t buffer[SOURCE_BUFFER_SIZE];
};

extern SourceReader source_reader;

// Opens path and measures it; the reader is not restarted. False when it
// cannot be opened or measured, with no file left open.
bool open_source(const char* path);
// Opens path again for a second pass over the file identification
// measured, whose size stands. False when it cannot be opened.
bool reopen_source(const char* path);
void close_source();
// The next byte of the installed file. Past size it reads nothing and
// gives 0.
uint8_t next_source_byte_refill();
inline uint8_t next_source_byte()
{
    SourceReader& r = source_reader;
    if (r.index == r.limit)
        return next_source_byte_refill();
    r.position++;
    return r.buffer[r.index++];
}
// Starts a new pass over the open file, which stands at offset 0.
void restart_source();

#endif
