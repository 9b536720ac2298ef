// Resolution of DOS paths to long-form Windows paths. The dot steps are
// taken here, since the long form passes every component to the file
// system as it is.
#include "platform/windows/windows_paths.h"

#include <string.h>

#include "base/windows_names.h"
#include "platform/emulation/dos_path.h"

namespace win {
namespace {

const wchar_t LONG_PREFIX[] = L"\\\\?\\";
const size_t LONG_PREFIX_LENGTH = 4;
const wchar_t UNC_PREFIX[] = L"\\\\?\\UNC\\";
const size_t UNC_PREFIX_LENGTH = 8;

bool append(WidePath* path, const wchar_t* text, size_t count)
{
    if (count >= WIDE_PATH_SIZE - path->length)
        return false;
    memcpy(path->text + path->length, text, count * sizeof(wchar_t));
    path->length += count;
    path->text[path->length] = 0;
    return true;
}

bool is_wide_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the volume's root ends (after its backslash) in a long-form path:
// "\\?\C:\" or "\\?\UNC\server\share\". 0 when the path has no such root.
size_t root_length(const WidePath& path)
{
    const wchar_t* text = path.text;
    if (path.length >= LONG_PREFIX_LENGTH + 2 && text[LONG_PREFIX_LENGTH + 1] == L':')
        return LONG_PREFIX_LENGTH + 3;
    if (wcsncmp(text, UNC_PREFIX, UNC_PREFIX_LENGTH) != 0)
        return 0;
    size_t at = UNC_PREFIX_LENGTH;
    for (int part = 0; part < 2; part++) {
        while (at < path.length && text[at] != L'\\')
            at++;
        if (part == 0 && at++ >= path.length)
            return 0;
    }
    return at + 1;
}

// The current directory in the long form, its root ending in a backslash.
bool current_directory(WidePath* out)
{
    wchar_t here[WIDE_PATH_SIZE];
    DWORD n = GetCurrentDirectoryW(WIDE_PATH_SIZE, here);
    if (n == 0 || n >= WIDE_PATH_SIZE)
        return false;
    out->length = 0;
    out->text[0] = 0;
    const wchar_t* rest = here;
    if (wcsncmp(here, LONG_PREFIX, LONG_PREFIX_LENGTH) == 0) {
        // Already in the long form.
    } else if (is_wide_separator(here[0]) && is_wide_separator(here[1])) {
        if (!append(out, UNC_PREFIX, UNC_PREFIX_LENGTH))
            return false;
        rest = here + 2;
    } else if (!append(out, LONG_PREFIX, LONG_PREFIX_LENGTH)) {
        return false;
    }
    if (!append(out, rest, wcslen(rest)))
        return false;
    out->root = root_length(*out);
    if (out->root == 0)
        return false;
    if (out->length < out->root && !append(out, L"\\", 1))
        return false;
    while (out->length > out->root && out->text[out->length - 1] == L'\\')
        out->text[--out->length] = 0;
    return true;
}

// Goes up one directory, never above the root.
void step_up(WidePath* path)
{
    size_t at = path->length;
    while (at > path->root && path->text[at - 1] != L'\\')
        at--;
    if (at > path->root)
        at--;
    path->length = at;
    path->text[at] = 0;
}

bool has_tilde(const char* name, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (name[i] == '~')
            return true;
    return false;
}

// True when the entry that path names bears the name its last component
// spells: Windows also finds a long name by its generated 8.3 alias, and a
// DOS name that reaches another file by it must not change that file. Such
// aliases always hold a '~', so only those components are looked up.
bool names_own_entry(const WidePath& path)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path.text, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    FindClose(search);
    return CompareStringOrdinal(entry.cFileName, -1, path.text + path.name_at, -1, TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

bool widen(const char* bytes, size_t count, wchar_t* out, size_t room, size_t* length)
{
    *length = 0;
    if (count == 0)
        return room > 0;
    if (count > 0x7FFFFFFF || room < 2)
        return false;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, (int)count, out,
                                (int)(room - 1));
    if (n <= 0)
        return false;
    out[n] = 0;
    *length = (size_t)n;
    return true;
}

bool narrow(const wchar_t* text, char* out, size_t size)
{
    if (size > 0x7FFFFFFF)
        size = 0x7FFFFFFF;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out, (int)size, nullptr,
                                nullptr);
    return n > 0;
}

bool resolve(const char* dos_path, WidePath* out)
{
    if (dos_path[0] == 0)
        return false;
    if (!current_directory(out))
        return false;
    const char* cursor = dos_path;
    if (is_drive_letter(dos_path[0]) && dos_path[1] == ':') {
        if (!is_dos_separator(dos_path[2]))
            return false;
        out->length = 0;
        wchar_t root[] = {L'\\', L'\\', L'?', L'\\', (wchar_t)dos_path[0], L':', L'\\'};
        if (!append(out, root, 7))
            return false;
        out->root = 7;
        cursor = dos_path + 3;
    } else if (is_dos_separator(dos_path[0])) {
        out->length = out->root;
        out->text[out->length] = 0;
    }
    out->name_at = out->length;
    const char* start;
    size_t length = next_component(&cursor, &start);
    while (length > 0) {
        bool dot = length == 1 && start[0] == '.';
        bool up = length == 2 && start[0] == '.' && start[1] == '.';
        if (up)
            step_up(out);
        if (dot || up) {
            out->name_at = out->length;
            length = next_component(&cursor, &start);
            continue;
        }
        if (is_windows_reserved_name(start, (uint32_t)length))
            return false;
        if (out->text[out->length - 1] != L'\\' && !append(out, L"\\", 1))
            return false;
        size_t wide_length;
        if (!widen(start, length, out->text + out->length, WIDE_PATH_SIZE - out->length,
                   &wide_length))
            return false;
        out->name_at = out->length;
        out->length += wide_length;
        if (has_tilde(start, length) && !names_own_entry(*out))
            return false;
        length = next_component(&cursor, &start);
    }
    return true;
}

Kind look_up(const wchar_t* path, EntryFacts* facts)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return KIND_MISSING;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link counts as what it leads to.
        HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return KIND_MISSING;
        BY_HANDLE_FILE_INFORMATION info;
        bool known = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (!known)
            return KIND_MISSING;
        data.dwFileAttributes = info.dwFileAttributes;
        data.nFileSizeHigh = info.nFileSizeHigh;
        data.nFileSizeLow = info.nFileSizeLow;
        data.ftLastWriteTime = info.ftLastWriteTime;
    }
    facts->attributes = data.dwFileAttributes;
    facts->size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    facts->written = data.ftLastWriteTime;
    facts->kind = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? KIND_DIRECTORY : KIND_FILE;
    return facts->kind;
}

}  // namespace win
