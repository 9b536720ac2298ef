// Whole names against GLOBs: '**' for any number of whole parts, each other
// part by the one-part matcher.
#include "names/name_glob.h"

#include "names/glob.h"
#include "names/name_parts.h"

namespace veyrand::names {
namespace {

// '**' stands for any number of whole parts; a part is matched by the
// shell's wildcards, letter case ignored because the installer's names
// ignore it (a name that differs only in case is the same file to it).
bool glob_parts(const std::vector<std::string>& pattern, size_t p,
                const std::vector<std::string>& name, size_t n)
{
    if (p == pattern.size())
        return n == name.size();
    if (pattern[p] == "**") {
        for (size_t skip = n; skip <= name.size(); skip++)
            if (glob_parts(pattern, p + 1, name, skip))
                return true;
        return false;
    }
    return n < name.size() && glob_part_matches(pattern[p], name[n]) &&
           glob_parts(pattern, p + 1, name, n + 1);
}

}  // namespace

bool glob_match(const std::string& pattern, const std::string& name)
{
    return glob_parts(parts_of(pattern), 0, parts_of(name), 0);
}

bool matches_any(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& p : patterns)
        if (glob_match(p, name))
            return true;
    return false;
}

}  // namespace veyrand::names
