// A file that is already the new version gets the new version's date and
// time as well, so that every file an entry leaves in place carries them.
#include "update/file_time.h"

void stamp_file_time(DosHandle handle, const EntryStep& step)
{
    if (step.set_file_times != 0)
        set_file_time(handle, step.entry.file_time, step.entry.file_date);
}

void touch_file(const char* path, const EntryStep& step)
{
    DosHandle handle = open_file(path, OPEN_READ_WRITE);
    if (handle == NO_HANDLE)
        return;
    stamp_file_time(handle, step);
    close_handle(handle);
}
