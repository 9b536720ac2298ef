// How DOS compares names: ASCII letters without regard to case, every other
// byte as it is. The one copy of that rule for the installer, its platform
// layers and the builder.
#ifndef VEYRAND_BASE_DOS_NAMES_H
#define VEYRAND_BASE_DOS_NAMES_H

#include <stdint.h>

// An 8.3 name with its dot and its NUL, as a directory search lists it.
const uint16_t DOS_NAME_SIZE = 13;

inline char fold_dos_char(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// True when two NUL-terminated names are the same name to DOS.
inline bool same_dos_name(const char* a, const char* b)
{
    while (*a != 0 && fold_dos_char(*a) == fold_dos_char(*b)) {
        a++;
        b++;
    }
    return fold_dos_char(*a) == fold_dos_char(*b);
}

#endif
