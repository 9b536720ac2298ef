// The table of open files, in static storage.
#include "platform/windows/windows_handles.h"

namespace win {
namespace {

// As many files as a run holds open at once, and more.
const int HANDLE_LIMIT = 64;
// The first number a file gets: DOS keeps 0 to 4 for its devices.
const DosHandle FIRST_FILE = 5;

FileSlot files[HANDLE_LIMIT];
bool table_ready;

void make_table_ready()
{
    if (table_ready)
        return;
    for (FileSlot& f : files)
        f.handle = INVALID_HANDLE_VALUE;
    table_ready = true;
}

}  // namespace

DosHandle keep_handle(HANDLE handle)
{
    make_table_ready();
    for (int i = 0; i < HANDLE_LIMIT; i++)
        if (files[i].handle == INVALID_HANDLE_VALUE) {
            files[i].handle = handle;
            files[i].own = false;
            return (DosHandle)(FIRST_FILE + i);
        }
    CloseHandle(handle);
    return NO_HANDLE;
}

FileSlot* open_file_of(DosHandle handle)
{
    make_table_ready();
    if (handle < FIRST_FILE || handle >= FIRST_FILE + HANDLE_LIMIT)
        return nullptr;
    FileSlot* f = &files[handle - FIRST_FILE];
    return f->handle == INVALID_HANDLE_VALUE ? nullptr : f;
}

void drop_handle(DosHandle handle)
{
    FileSlot* f = open_file_of(handle);
    if (f == nullptr)
        return;
    CloseHandle(f->handle);
    f->handle = INVALID_HANDLE_VALUE;
}

HANDLE standard_handle(DosHandle handle)
{
    if (handle == STDOUT_HANDLE)
        return GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == STDERR_HANDLE)
        return GetStdHandle(STD_ERROR_HANDLE);
    return nullptr;
}

}  // namespace win
