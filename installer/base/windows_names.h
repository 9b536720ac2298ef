// The names Windows cannot give a file of their own: its devices (CON, AUX
// and the rest, with or without an extension), names that end in a dot or a
// space (which Windows would strip, so they would reach another file), and
// names with the characters it keeps for itself. The one copy of that rule
// for the Windows platform layer and the builder.
#ifndef VEYRAND_BASE_WINDOWS_NAMES_H
#define VEYRAND_BASE_WINDOWS_NAMES_H

#include <stdint.h>

#include "base/dos_names.h"

// True when the length bytes at name spell word, letters without regard to
// case.
inline bool windows_word_is(const char* name, uint32_t length, const char* word)
{
    uint32_t i = 0;
    for (; i < length && word[i] != 0; i++)
        if (fold_dos_char(name[i]) != word[i])
            return false;
    return i == length && word[i] == 0;
}

// The device names, of which COM and LPT take a digit 1 to 9.
inline bool is_windows_device(const char* name, uint32_t length)
{
    const char* const plain[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* word : plain)
        if (windows_word_is(name, length, word))
            return true;
    if (length != 4 || name[3] < '1' || name[3] > '9')
        return false;
    return windows_word_is(name, 3, "COM") || windows_word_is(name, 3, "LPT");
}

// True for one component of a path that names no file of its own on
// Windows. "." and ".." are not names but steps, and are left to the caller.
inline bool is_windows_reserved_name(const char* name, uint32_t length)
{
    if (length == 0 || name[length - 1] == '.' || name[length - 1] == ' ')
        return true;
    for (uint32_t i = 0; i < length; i++) {
        uint8_t c = (uint8_t)name[i];
        if (c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
            c == '*')
            return true;
    }
    // A device keeps its meaning before an extension and trailing spaces.
    uint32_t base = 0;
    while (base < length && name[base] != '.')
        base++;
    while (base > 0 && name[base - 1] == ' ')
        base--;
    return is_windows_device(name, base);
}

#endif
