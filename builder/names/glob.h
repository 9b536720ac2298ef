// One part of a name against one part of a GLOB ('/' between parts is the
// caller's): the shell's wildcards, letter case ignored, the same on every
// system the builder runs on.
#pragma once

#include <string_view>

namespace veyrand::names {

// '*' any run of characters, '?' any one, '[...]' one of a class ('!' or
// '^' first for its complement, 'a-z' ranges, ']' first for itself, and
// the classes [:alpha:] [:digit:] [:alnum:] [:upper:] [:lower:] [:space:]
// [:punct:]), '\' makes the next character stand for itself; a '[' without
// its ']' is itself. ASCII letters match whatever their case, except
// against [:upper:] and [:lower:], which keep theirs.
bool glob_part_matches(std::string_view pattern, std::string_view name);

}  // namespace veyrand::names
