#include "rehearse/tree_comparison.h"

#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "inputs/tree.h"
#include "inspect/list.h"
#include "names/name_glob.h"
#include "names/name_parts.h"
#include "names/shown_name.h"
#include "system/mapped_file.h"

namespace veyrand::rehearse {

namespace fs = std::filesystem;

namespace {

void say(const std::string& text) { std::cout << text << std::flush; }

// The names of a tree as DOS tells them apart: without regard to letter case.
struct NamedItem {
    std::string name;
    inputs::TreeItem item;
};
using DosListing = std::map<std::string, NamedItem>;

DosListing dos_listing(const inputs::ScannedTree& tree)
{
    DosListing listing;
    for (const auto& [name, item] : tree.items)
        listing.emplace(names::fold(name), NamedItem{name, item});
    return listing;
}

bool same_bytes(const fs::path& a, const fs::path& b)
{
    system::MappedFile x(a), y(b);
    return x.bytes().size() == y.bytes().size() &&
           std::memcmp(x.bytes().data(), y.bytes().data(), x.bytes().size()) == 0;
}

bool same_dos_time(const inputs::TreeItem& a, const inputs::TreeItem& b)
{
    return a.dos_time == b.dos_time && a.dos_date == b.dos_date;
}

std::string kind_of(const inputs::TreeItem& item)
{
    return item.directory ? "a directory" : "a file";
}

struct Trees {
    inputs::ScannedTree result, expected, old;
    DosListing result_names, old_names;
    bool compare_times = true;
};

// A file the same in both versions that the run left as it was keeps its
// installed date, as it does on the user's machine: its date is not the
// installer's to set.
bool date_left_to_the_user(const Trees& t, const std::string& folded, const NamedItem& expected,
                           const NamedItem& result)
{
    auto old = t.old_names.find(folded);
    return old != t.old_names.end() && !old->second.item.directory &&
           same_dos_time(old->second.item, result.item) &&
           same_bytes(t.old.root / old->second.name, t.expected.root / expected.name);
}

// What differs between one name of the expected tree and the result; empty
// when they are the same.
std::string difference(const Trees& t, const std::string& folded, const NamedItem& expected,
                       const NamedItem& result)
{
    const inputs::TreeItem &want = expected.item, &have = result.item;
    if (want.directory != have.directory)
        return kind_of(have) + " here, " + kind_of(want) + " in the new version";
    if (want.directory)
        return "";
    if (have.size != want.size)
        return "contents differ: " + std::to_string(have.size) + " bytes, the new version's " +
               std::to_string(want.size);
    if (!same_bytes(t.result.root / result.name, t.expected.root / expected.name))
        return "contents differ (same size, " + std::to_string(have.size) + " bytes)";
    if (t.compare_times && !same_dos_time(have, want) &&
        !date_left_to_the_user(t, folded, expected, result))
        return "dated " + inspect::dos_timestamp(have.dos_date, have.dos_time) +
               ", the new version " + inspect::dos_timestamp(want.dos_date, want.dos_time);
    return "";
}

// Each name whose file or directory differs between the result and the
// expected tree, with what differs, in the order of the names.
std::vector<std::string> differences(const Trees& t)
{
    DosListing expected = dos_listing(t.expected);
    std::vector<std::string> found;
    for (const auto& [folded, want] : expected) {
        auto have = t.result_names.find(folded);
        if (have == t.result_names.end())
            found.push_back(names::shown_name(want.name) + ": missing (" + kind_of(want.item) +
                            " of the new version)");
        else if (std::string d = difference(t, folded, want, have->second); !d.empty())
            found.push_back(names::shown_name(want.name) + ": " + d);
    }
    for (const auto& [folded, have] : t.result_names)
        if (!expected.contains(folded))
            found.push_back(names::shown_name(have.name) + ": not in the new version (" +
                            kind_of(have.item) + ")");
    return found;
}

// The trees listed as the build listed them, under its filters.
inputs::ScanRules build_filters(const TryOptions& o)
{
    inputs::ScanRules rules;
    rules.follow_symlinks = o.follow_symlinks;
    rules.excluded = [&o](const std::string& name) {
        return names::matches_any(o.exclude_patterns, name);
    };
    return rules;
}

// Names the build's filters left out of the comparison, so that a pass is
// read as what it is.
void name_left_out(const Trees& t)
{
    std::set<std::string> left_out(t.expected.excluded.begin(), t.expected.excluded.end());
    left_out.insert(t.result.excluded.begin(), t.result.excluded.end());
    if (left_out.empty())
        return;
    constexpr size_t SHOWN = 5;
    std::string names;
    size_t shown = 0;
    for (const std::string& name : left_out)
        if (shown++ < SHOWN)
            names += (names.empty() ? "" : ", ") + names::shown_name(name);
    if (left_out.size() > SHOWN)
        names += " and " + std::to_string(left_out.size() - SHOWN) + " more";
    say("Left out of the comparison by --exclude, as the build leaves them out: " +
        std::to_string(left_out.size()) + (left_out.size() == 1 ? " name (" : " names (") + names +
        ").\n");
}

}  // namespace

bool report_comparison(const fs::path& result, bool times_kept, const fs::path& new_dir,
                       const fs::path& old_dir, const TryOptions& o)
{
    Trees t;
    t.compare_times = times_kept;
    inputs::ScanRules rules = build_filters(o);
    t.result = scan_tree(result, rules);
    t.expected = scan_tree(new_dir, rules);
    t.old = scan_tree(old_dir, rules);
    t.result_names = dos_listing(t.result);
    t.old_names = dos_listing(t.old);
    std::vector<std::string> found = differences(t);
    // What no build takes (a pipe, a device, a link to nothing) is a
    // difference rather than passed over, and so is a link the filters
    // given here do not follow.
    for (const auto& [tree, where] :
         {std::pair{&t.expected, "in the new version"}, std::pair{&t.result, "in the result"}})
        for (const inputs::TreeProblem& p : tree->refused)
            found.push_back(
                names::shown_name(p.name) + ": " + where + " it " + p.what +
                (p.link ? " (give --follow-symlinks where the build followed it)" : ""));
    name_left_out(t);
    if (!t.compare_times)
        say("DOSBox does not set the file times a program asks for, so they are not compared.\n");
    if (found.empty()) {
        size_t files = 0;
        for (const auto& [name, item] : t.expected.items)
            files += !item.directory;
        say("The result equals " + new_dir.string() + ": " + std::to_string(files) + " files and " +
            std::to_string(t.expected.items.size() - files) + " directories, " +
            (t.compare_times ? "by bytes and by DOS file times.\n" : "by bytes.\n"));
        return true;
    }
    say("The result differs from " + new_dir.string() + " in " + std::to_string(found.size()) +
        (found.size() == 1 ? " place:\n" : " places:\n"));
    for (const std::string& line : found)
        say("  " + line + "\n");
    return false;
}

}  // namespace veyrand::rehearse
