// Shell wildcards within one part of a name, letter case ignored. The
// matcher backtracks only to the last '*', so its work stays proportional
// to the pattern times the name however many stars there are.
#include "names/glob.h"

#include <cctype>
#include <optional>

namespace veyrand::names {
namespace {

char folded(char c) { return (char)std::tolower((unsigned char)c); }

// Whether c is in the class named within "[:" and ":]": the one place
// where a letter's case counts, as in the C library's matcher.
bool in_named_class(std::string_view name, char c)
{
    unsigned char u = (unsigned char)c;
    if (name == "alpha")
        return std::isalpha(u);
    if (name == "digit")
        return std::isdigit(u);
    if (name == "alnum")
        return std::isalnum(u);
    if (name == "upper")
        return std::isupper(u);
    if (name == "lower")
        return std::islower(u);
    if (name == "space")
        return std::isspace(u);
    if (name == "punct")
        return std::ispunct(u);
    return false;
}

// A class at pattern[at] ('[' there): whether c is in it, and where the
// pattern goes on after its ']'; nullopt when the '[' has no ']'.
struct ClassMatch {
    bool matched;
    size_t next;
};

std::optional<ClassMatch> match_class(std::string_view pattern, size_t at, char c)
{
    size_t i = at + 1;
    bool complement = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (complement)
        i++;
    bool matched = false;
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first)
            return ClassMatch{matched != complement, i + 1};
        if (pattern.substr(i, 2) == "[:") {
            size_t end = pattern.find(":]", i + 2);
            if (end != std::string_view::npos) {
                matched = matched || in_named_class(pattern.substr(i + 2, end - i - 2), c);
                i = end + 2;
                continue;
            }
        }
        if (pattern[i] == '\\' && i + 1 < pattern.size())
            i++;
        char low = folded(pattern[i++]);
        char high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            i++;
            if (pattern[i] == '\\' && i + 1 < pattern.size())
                i++;
            high = folded(pattern[i++]);
        }
        matched = matched || (folded(c) >= low && folded(c) <= high);
    }
    return std::nullopt;
}

// Whether the pattern's one character at pattern[p] takes c; sets next to
// where the pattern goes on.
bool one_matches(std::string_view pattern, size_t p, char c, size_t& next)
{
    if (pattern[p] == '?') {
        next = p + 1;
        return true;
    }
    if (pattern[p] == '[') {
        if (std::optional<ClassMatch> m = match_class(pattern, p, c)) {
            next = m->next;
            return m->matched;
        }
    }
    if (pattern[p] == '\\' && p + 1 < pattern.size())
        p++;
    next = p + 1;
    return folded(pattern[p]) == folded(c);
}

}  // namespace

bool glob_part_matches(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0;
    std::optional<size_t> star_p;  // the pattern just after the last '*'
    size_t star_n = 0;             // the name where that star's run ends
    while (n < name.size()) {
        size_t next = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_n = n;
        } else if (p < pattern.size() && one_matches(pattern, p, name[n], next)) {
            p = next;
            n++;
        } else if (star_p) {
            // The last star takes one more character of the name.
            p = *star_p;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        p++;
    return p == pattern.size();
}

}  // namespace veyrand::names
