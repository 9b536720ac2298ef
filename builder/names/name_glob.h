// GLOBs over whole relative names, as the publisher's patterns pick files
// out of a tree.
#pragma once

#include <string>
#include <vector>

namespace veyrand::names {

// A glob over names with '/' between parts: '*' within a part, '**' across
// parts, '?' one character, '[...]' a class; letter case is ignored, as the
// installer's names ignore it.
bool glob_match(const std::string& pattern, const std::string& name);

// True when any of the patterns matches name.
bool matches_any(const std::vector<std::string>& patterns, const std::string& name);

}  // namespace veyrand::names
