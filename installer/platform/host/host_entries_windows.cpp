// A Windows directory's entries as DOS names find them: the file system's
// own lookup, which ignores letter case, taken only when the entry it finds
// bears the same DOS name (not a short alias of a longer name, nor a letter
// that DOS does not fold); and the root of each volume.
#include <string.h>
#include <windows.h>

#include "base/dos_names.h"
#include "platform/emulation/dos_pattern.h"
#include "platform/host/host_paths.h"

namespace host {

bool find_entry(const char* directory, const char* name, char* found, size_t size)
{
    char full[HOST_PATH_SIZE];
    // Windows would list by the wildcard; no Windows name holds one.
    if (has_wildcard(name) || !join_path(full, sizeof full, directory, name))
        return false;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(full, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    size_t length = strlen(entry.cFileName);
    if (!same_dos_name(entry.cFileName, name) || length >= size)
        return false;
    memcpy(found, entry.cFileName, length + 1);
    return true;
}

bool is_root(const char* directory)
{
    char full[HOST_PATH_SIZE];
    char volume[HOST_PATH_SIZE];
    DWORD length = GetFullPathNameA(directory, sizeof full - 1, full, nullptr);
    if (length == 0 || length >= sizeof full - 1)
        return false;
    // The volume's path ends in a separator; a directory's full path only
    // when it is the volume's root.
    if (full[length - 1] != '\\') {
        full[length] = '\\';
        full[length + 1] = 0;
    }
    return GetVolumePathNameA(full, volume, sizeof volume) && _stricmp(full, volume) == 0;
}

}  // namespace host
