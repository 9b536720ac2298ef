// Finding an installed file in the current directory or below it, telling
// which version of it is there, and the buffered reader of installed files.
#ifndef VEYRAND_UPDATE_LOCATE_H
#define VEYRAND_UPDATE_LOCATE_H

#include <stdint.h>

#include "package/records.h"
#include "platform/dos.h"

enum FileStatus : uint8_t {
    STATUS_WRONG_VERSION = 0,       // present, but neither the old nor the new version
    STATUS_OLD_VERSION = 1,         // the version the entry's delta stream applies to
    STATUS_UP_TO_DATE = 2,          // already the new version
    STATUS_NOT_FOUND = 3,
};

const uint16_t SOURCE_BUFFER_SIZE = 4096;

// The installed file being read, front to back, shared by identification
// and by the rebuild of an update entry.
struct SourceReader {
    DosHandle handle;               // the open installed file while it is read
    uint32_t size;                  // length of the file identified last
    uint32_t position;              // bytes delivered since restart_source, <= size
    uint16_t index;                 // next byte in buffer
    uint16_t limit;                 // bytes of buffer from the last refill; index == limit: refill first
    bool read_short;                // a refill since restart_source got fewer bytes than the file holds
    uint8_t buffer[SOURCE_BUFFER_SIZE];
};

extern SourceReader source_reader;

// Every level below the top adds at least a one-letter name and a
// backslash to the search directory, which must fit a path buffer.
const uint16_t SEARCH_LEVELS = (SEARCH_PATH_SIZE - 1) / 2 + 1;

// The search of locate_file. The directory of a deeper level extends the
// one above it in place, so one directory buffer serves every level; each
// level keeps a search area of its own, so listings nest.
struct FileSearch {
    char name[SEARCH_PATH_SIZE];        // the searched name as it was when the search began
    char directory[SEARCH_PATH_SIZE];   // search directory of the current level, "" or ending in '\'
    char path[SEARCH_PATH_SIZE];        // the path handed to the platform last
    char joined[SEARCH_PATH_SIZE];      // a rewritten name being put together
    FindArea areas[SEARCH_LEVELS];      // areas[d]: the listing of level d
};

extern FileSearch file_search;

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
// Starts a new pass over source_reader.handle, which stands at offset 0.
void restart_source();
// Reads path once and classifies it by its checksums around the kept
// region. A file that cannot be opened, measured or read in full is of the
// wrong version.
FileStatus identify_file(const char* path);
// Finds name in dir and, when the package asks for it, below dir. On the
// old or the new version the entry's three names are rewritten to the
// directory where the file was found.
FileStatus locate_file(const char* dir, const char* name);
// Gives an existing file the entry's date and time, when it can be opened
// for writing.
void touch_file(const char* path);
// Gives an open file the entry's date and time when the package asks for it.
void stamp_file_time(DosHandle handle);

#endif
