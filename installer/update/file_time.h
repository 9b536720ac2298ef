// The date and time a file written for an entry is given, when the package
// asks for it.
#ifndef VEYRAND_UPDATE_FILE_TIME_H
#define VEYRAND_UPDATE_FILE_TIME_H

#include "platform/dos.h"
#include "update/entry_step.h"

// Gives an open file the entry's date and time when the package header's
// set_file_times is non-zero.
void stamp_file_time(DosHandle handle, const EntryStep& step);
// The same for an existing file, when it can be opened for writing.
void touch_file(const char* path, const EntryStep& step);

#endif
