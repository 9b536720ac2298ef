// Relative names with '/' between their parts, as the planner takes them
// apart, and the one form DOS gives every spelling of a name.
#pragma once

#include <string>
#include <vector>

namespace veyrand::names {

// The name with every letter as DOS folds it: two names are the same file
// to the installer when their folded forms are equal.
std::string fold(std::string name);

// "a/b/c" gives "a", "b" and "c"; an empty part stays an empty string.
std::vector<std::string> parts_of(const std::string& name);

// The last part: "a/b/c" gives "c".
std::string base_of(const std::string& name);

// The directories above name, nearest last: "a/b/c" gives "a" and "a/b".
std::vector<std::string> dirs_above(const std::string& name);

}  // namespace veyrand::names
