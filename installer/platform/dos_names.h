// How DOS names compare, for the platform layers that give the DOS services
// on other systems: ASCII letters without regard to case, and listing
// patterns matched as 8.3 patterns.
#pragma once

#include "base/dos_names.h"

#include <string>
#include <utility>

namespace dos_names {

inline char fold(char c) { return fold_dos_char(c); }

// Matches one part of a name (base or extension) against its pattern: '?'
// stands for any character or none, '*' for the rest of the part.
inline bool match_part(const std::string& pattern, const std::string& name)
{
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] == '*')
            return true;
        if (pattern[i] == '?')
            continue;
        if (i >= name.size() || fold(pattern[i]) != fold(name[i]))
            return false;
    }
    return name.size() <= pattern.size();
}

inline bool match_dos_pattern(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    auto split = [](const std::string& s) {
        size_t dot = s.rfind('.');
        if (dot == std::string::npos || s == "." || s == "..")
            return std::make_pair(s, std::string());
        return std::make_pair(s.substr(0, dot), s.substr(dot + 1));
    };
    auto [pattern_base, pattern_ext] = split(pattern);
    auto [name_base, name_ext] = split(name);
    return match_part(pattern_base, name_base) && match_part(pattern_ext, name_ext);
}

}  // namespace dos_names
