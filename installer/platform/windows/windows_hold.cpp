// The hold of the current directory on Windows: Windows locks no directory
// without shutting out the run's own searches of it, so the hold is the
// hold file, opened for this process alone and hidden, which Windows
// deletes when its last handle closes, however the process ends. A second
// run's open of it is refused while the first holds it.
#include <windows.h>

#include "platform/dos.h"
#include "platform/windows/windows_paths.h"

namespace {

HANDLE held = INVALID_HANDLE_VALUE;

}  // namespace

DirectoryHold hold_directory()
{
    win::WidePath path;
    if (!win::resolve(HOLD_FILE_NAME, &path))
        return HOLD_UNAVAILABLE;
    HANDLE h = CreateFileW(path.text, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        held = h;
        return HOLD_TAKEN;
    }
    // Any other failure (a folder the user may not write to) leaves the run
    // unheld, as it ran before.
    return GetLastError() == ERROR_SHARING_VIOLATION ? HOLD_BUSY : HOLD_UNAVAILABLE;
}

void release_directory()
{
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
}
