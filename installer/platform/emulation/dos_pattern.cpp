// 8.3 pattern matching over NUL-terminated names.
#include "platform/emulation/dos_pattern.h"

#include <string.h>

#include "base/dos_names.h"

namespace {

// One part of a name: its base or its extension.
struct NamePart {
    const char* text;
    size_t length;
};

// Splits at the last dot; "." and ".." are all base.
void split_name(const char* name, NamePart* base, NamePart* extension)
{
    size_t length = strlen(name);
    // Starting at length means a name without a dot becomes all base with an empty extension.
    size_t dot = length;
    if (!is_dot_entry(name))
        for (size_t i = 0; i < length; i++)
            if (name[i] == '.')
                dot = i;
    base->text = name;
    base->length = dot;
    // The parts point into name itself, so it must outlive them; "A.B.TXT" gives base "A.B" and
    // extension "TXT".
    extension->text = dot < length ? name + dot + 1 : name + length;
    extension->length = dot < length ? length - dot - 1 : 0;
}

bool matches_part(const NamePart& pattern, const NamePart& name)
{
    for (size_t i = 0; i < pattern.length; i++) {
        char p = pattern.text[i];
        if (p == '*')
            return true;
        if (p == '?')
            continue;
        if (i >= name.length || fold_dos_char(p) != fold_dos_char(name.text[i]))
            return false;
    }
    return name.length <= pattern.length;
}

}  // namespace

bool is_dot_entry(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool has_wildcard(const char* text)
{
    for (; *text != 0; text++)
        if (*text == '*' || *text == '?')
            return true;
    return false;
}

bool matches_dos_pattern(const char* pattern, const char* name)
{
    // Split like other patterns, "*" would have an empty extension part and refuse "A.TXT", so it
    // is answered before the split.
    if (strcmp(pattern, "*.*") == 0 || strcmp(pattern, "*") == 0)
        return true;
    NamePart pattern_base, pattern_extension, name_base, name_extension;
    split_name(pattern, &pattern_base, &pattern_extension);
    split_name(name, &name_base, &name_extension);
    return matches_part(pattern_base, name_base) && matches_part(pattern_extension, name_extension);
}
