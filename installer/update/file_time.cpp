// A file that is already the new version gets the new version's date and
// time as well, so that every file an entry leaves in place carries them.
#include "update/file_time.h"

void stamp_file_time(DosHandle handle, const EntryRecord& entry, uint8_t set_file_times)
{
    if (set_file_times != 0)
        set_file_time(handle, entry.file_time, entry.file_date);
}

void touch_file(const char* path, const EntryRecord& entry, uint8_t set_file_times)
{
    DosHandle handle = open_file(path, OPEN_READ_WRITE);
    if (handle == NO_HANDLE)
        return;
    stamp_file_time(handle, entry, set_file_times);
    close_handle(handle);
}
