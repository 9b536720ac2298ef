// The DOS services that change the tree on Windows. Windows keeps the
// read-only attribute itself and compares names without regard to letter
// case, so a created name reuses an existing entry of any case; a file that
// another program holds open fails the call, and the installer's entry with
// it, with nothing changed.
#include <string.h>
#include <windows.h>

#include "platform/dos.h"
#include "platform/windows/windows_handles.h"
#include "platform/windows/windows_paths.h"
#include "platform/windows/windows_time.h"

using namespace win;

namespace {

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

uint32_t unique_seed;
bool seeded;

// A name for create_unique_file: 8 upper-case hexadecimal digits, from a
// sequence that differs between runs so that two installers running side
// by side rarely try the same name.
void next_unique_name(wchar_t name[9], char narrow_name[9])
{
    if (!seeded) {
        unique_seed = (uint32_t)GetCurrentProcessId() * 2654435761u ^ (uint32_t)GetTickCount();
        seeded = true;
    }
    unique_seed = unique_seed * 1103515245u + 12345u;
    const char DIGITS[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; i++) {
        narrow_name[i] = DIGITS[(unique_seed >> (28 - 4 * i)) & 0x0F];
        name[i] = (wchar_t)narrow_name[i];
    }
    name[8] = 0;
    narrow_name[8] = 0;
}

bool is_missing(const WidePath& path)
{
    EntryFacts facts;
    return look_up(path.text, &facts) == KIND_MISSING;
}

}  // namespace

DosHandle create_file(const char* path)
{
    WidePath p;
    EntryFacts facts;
    if (!resolve(path, &p) || has_no_name(p))
        return NO_HANDLE;
    Kind kind = look_up(p.text, &facts);
    if (kind == KIND_DIRECTORY ||
        (kind == KIND_FILE && (facts.attributes & FILE_ATTRIBUTE_READONLY)))
        return NO_HANDLE;
    // An emptied file keeps its own attributes.
    HANDLE h = CreateFileW(p.text, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                           kind == KIND_FILE ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return NO_HANDLE;
    if (kind == KIND_FILE && !SetEndOfFile(h)) {
        CloseHandle(h);
        return NO_HANDLE;
    }
    return keep_handle(h);
}

DosHandle create_unique_file(char* temp_path)
{
    size_t prefix = strlen(temp_path);
    if (prefix + 9 > TEMP_PATH_SIZE)
        return NO_HANDLE;
    WidePath directory;
    EntryFacts facts;
    if (!resolve(prefix == 0 ? "." : temp_path, &directory) ||
        look_up(directory.text, &facts) != KIND_DIRECTORY)
        return NO_HANDLE;
    if (directory.text[directory.length - 1] != L'\\') {
        if (directory.length + 1 >= WIDE_PATH_SIZE)
            return NO_HANDLE;
        directory.text[directory.length++] = L'\\';
    }
    if (directory.length + 9 > WIDE_PATH_SIZE)
        return NO_HANDLE;
    for (int attempt = 0; attempt < 1000; attempt++) {
        char name[9];
        next_unique_name(directory.text + directory.length, name);
        HANDLE h = CreateFileW(directory.text, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return NO_HANDLE;
        }
        DosHandle dos = keep_handle(h);
        if (dos != NO_HANDLE)
            memcpy(temp_path + prefix, name, 9);
        return dos;
    }
    return NO_HANDLE;
}

bool delete_file(const char* path)
{
    WidePath p;
    EntryFacts facts;
    if (!resolve(path, &p) || has_no_name(p) || look_up(p.text, &facts) != KIND_FILE)
        return false;
    bool read_only = facts.attributes & FILE_ATTRIBUTE_READONLY;
    if (read_only && !SetFileAttributesW(p.text, facts.attributes & ~FILE_ATTRIBUTE_READONLY))
        return false;
    if (DeleteFileW(p.text))
        return true;
    // A file held open stays as it was, its attribute included.
    if (read_only)
        SetFileAttributesW(p.text, facts.attributes);
    return false;
}

bool rename_file(const char* old_path, const char* new_path)
{
    WidePath from, to;
    EntryFacts facts;
    if (!resolve(old_path, &from) || has_no_name(from) ||
        look_up(from.text, &facts) == KIND_MISSING || !resolve(new_path, &to) || has_no_name(to) ||
        !is_missing(to))
        return false;
    return MoveFileExW(from.text, to.text, 0);
}

bool make_directory(const char* path)
{
    WidePath p;
    if (!resolve(path, &p) || has_no_name(p) || !is_missing(p))
        return false;
    return CreateDirectoryW(p.text, nullptr);
}

bool remove_directory(const char* path)
{
    WidePath p;
    EntryFacts facts;
    if (!resolve(path, &p) || has_no_name(p) || look_up(p.text, &facts) != KIND_DIRECTORY)
        return false;
    return RemoveDirectoryW(p.text);
}

bool set_file_time(DosHandle handle, uint16_t time, uint16_t date)
{
    FileSlot* f = open_file_of(handle);
    FILETIME when;
    if (f == nullptr || f->own || !file_time_of(time, date, &when))
        return false;
    return SetFileTime(f->handle, nullptr, &when, &when);
}
