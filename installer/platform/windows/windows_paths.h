// DOS paths as Windows paths: wide characters, always absolute and in the
// long-path form (\\?\), so that no path is cut at 260 characters and no
// component is reinterpreted by Windows on the way. Windows compares the
// names itself, without regard to letter case; the layer only refuses the
// names it cannot hold and the short aliases of longer names.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

namespace win {

// Room for a wide path with its NUL; a longer one names no file.
const size_t WIDE_PATH_SIZE = 4096;

struct WidePath {
    wchar_t text[WIDE_PATH_SIZE];
    size_t length;   // without the NUL
    size_t root;     // the volume's root, with its backslash
    size_t name_at;  // where the last component starts; length for none
};

// False for a path that names no Windows file: empty, a drive without its
// root ("C:NAME"), a component Windows reserves or that is no UTF-8, a short
// alias of another name, or too long. A path that begins with a separator
// starts at the root of the current directory's drive, "C:\..." at that
// drive's root, any other at the current directory.
bool resolve(const char* dos_path, WidePath* out);

// True when the DOS path had no last name (the root, the current
// directory, a path that ends in a dot step).
inline bool has_no_name(const WidePath& path) { return path.name_at == path.length; }

// True when the path is the root of its volume, which lists no "." or "..".
inline bool is_volume_root(const WidePath& path) { return path.length == path.root; }

enum Kind { KIND_MISSING, KIND_FILE, KIND_DIRECTORY };

struct EntryFacts {
    Kind kind;
    DWORD attributes;
    uint64_t size;
    FILETIME written;
};

// What stands at path; facts are filled when something does.
Kind look_up(const wchar_t* path, EntryFacts* facts);

// UTF-8 into wide characters: false when the bytes are no UTF-8 or do not
// fit in room characters with a NUL. *length receives the count written.
bool widen(const char* bytes, size_t count, wchar_t* out, size_t room, size_t* length);
// Wide characters into UTF-8; false when they do not fit in size bytes
// with a NUL.
bool narrow(const wchar_t* text, char* out, size_t size);

}  // namespace win
