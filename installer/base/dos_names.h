// How DOS compares names: ASCII letters without regard to case, every other
// byte as it is; and which names are its devices rather than files. The one
// copy of those rules for the installer, its platform layers and the
// builder.
#ifndef VEYRAND_BASE_DOS_NAMES_H
#define VEYRAND_BASE_DOS_NAMES_H

#include <stddef.h>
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

// True when the length bytes at part are name, a NUL-terminated name in
// capitals, in any letter case.
inline bool same_dos_part(const char* part, size_t length, const char* name)
{
    size_t k = 0;
    while (k < length && name[k] != 0 && fold_dos_char(part[k]) == name[k])
        k++;
    return k == length && name[k] == 0;
}

// True when one part of a path (length bytes at part) names a character
// device of MS-DOS: CON, PRN, AUX, NUL, CLOCK$, COM1 to COM9 or LPT1 to
// LPT9, in any letter case and with any extension. MS-DOS opens the device
// under such a name in every directory, never a file, so no file of that
// name can be written or read there.
inline bool is_dos_device_name(const char* part, size_t length)
{
    size_t base = 0;
    while (base < length && part[base] != '.')
        base++;
    const char* const NAMED[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* device : NAMED)
        if (same_dos_part(part, base, device))
            return true;
    bool numbered = base == 4 && part[3] >= '1' && part[3] <= '9';
    return numbered && (same_dos_part(part, 3, "COM") || same_dos_part(part, 3, "LPT"));
}

#endif
