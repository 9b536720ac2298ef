// The date and time a file written for an entry is given, when the package
// asks for it.
#ifndef VEYRAND_UPDATE_FILE_TIME_H
#define VEYRAND_UPDATE_FILE_TIME_H

#include <stdint.h>

#include "format/records.h"
#include "platform/dos.h"

// Gives an open file the entry's date and time when set_file_times, the
// package header's field, is non-zero.
void stamp_file_time(DosHandle handle, const EntryRecord& entry, uint8_t set_file_times);
// The same for an existing file, when it can be opened for writing.
void touch_file(const char* path, const EntryRecord& entry, uint8_t set_file_times);

#endif
