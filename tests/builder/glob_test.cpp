// The builder's own wildcard matcher, which every system it runs on takes,
// against the C library's fnmatch with case folding, which the Linux build
// took before: the same answer for every pattern and name of a table.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/glob.h"

namespace veyrand {
namespace {

TEST(GlobPart, AnswersAsFnmatchWithCaseFolding)
{
    const std::vector<std::string> patterns = {
        "",
        "*",
        "?",
        "*.TMP",
        "*.tmp",
        "a*b*c",
        "*a*",
        "??.*",
        "[abc]*",
        "[!abc]*",
        "[^abc]*",
        "[a-c]x",
        "[A-C]X",
        "[]]x",
        "[!]]x",
        "[a-]",
        "[-a]",
        "[",
        "[ab",
        "a[",
        "\\*",
        "a\\?b",
        "\\[a]",
        "[\\]]",
        "[[:digit:]]*",
        "[[:alpha:][:digit:]]",
        "*[[:upper:]]",
        "[[:lower:]]",
        "[[:space:]]",
        "[[:punct:]]x",
        "**",
        "*.*.*",
        "a*a*a*a*b",
        "[z-a]",
        "*[",
    };
    const std::vector<std::string> names = {
        "",      "a",     "A",
        "b",     "x",     "ab",
        "abc",   "aXbYc", "a.tmp",
        "B.TMP", "x.tmp", "ax",
        "BX",    "]x",    "-",
        "[",     "[a]",   "*",
        "a?b",   "axb",   "]",
        "1abc",  "Z",     " ",
        ".x",    "a.b.c", "aaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "aaaab", "a[",    "ab.c",
    };
    for (const std::string& pattern : patterns)
        for (const std::string& name : names)
            EXPECT_EQ(names::glob_part_matches(pattern, name),
                      fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                << "pattern \"" << pattern << "\", name \"" << name << "\"";
}

}  // namespace
}  // namespace veyrand
