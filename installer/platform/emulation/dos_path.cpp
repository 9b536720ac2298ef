// Splitting DOS paths into their components.
#include "platform/emulation/dos_path.h"

// Splits NUL-terminated paths in place, without copying: repeated next_component calls on
// "\DIR\\F.TXT" give lengths 3, 5 and then 0, and each component is bounded by its length, not by
// a NUL.
bool is_dos_separator(char c) { return c == '\\' || c == '/'; }

bool names_no_file(const char* path) { return path[0] == 0 || path[1] == ':'; }

size_t next_component(const char** cursor, const char** start)
{
    const char* p = *cursor;
    while (is_dos_separator(*p))
        p++;
    *start = p;
    while (*p != 0 && !is_dos_separator(*p))
        p++;
    *cursor = p;
    return (size_t)(p - *start);
}

const char* last_component(const char* path)
{
    const char* last = path;
    for (const char* p = path; *p != 0; p++)
        if (is_dos_separator(*p))
            last = p + 1;
    return last;
}
