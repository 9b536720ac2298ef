// Sorting the trees' entries into the order the installer can carry out,
// with files of a kind next to each other for the packer.
#include "compare/order.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "names/name_parts.h"

namespace veyrand::compare {
namespace {

size_t depth_of(const std::string& name)
{
    return (size_t)std::count(name.begin(), name.end(), '/');
}

// Where a file's entry stands among the others: by the file name read from
// its end, so that files of a kind stand together, by extension and then by
// the parts nearest it ("min.js", "d.ts", "iterable.d.ts"), and what they
// share lies within the packer's 8 KiB window of each other rather than a
// directory apart.
bool packs_before(const std::string& a, const std::string& b)
{
    auto key = [](const std::string& name) {
        std::string base = names::fold(names::base_of(name));
        return std::make_tuple(std::string(base.rbegin(), base.rend()), name);
    };
    return key(a) < key(b);
}

}  // namespace

std::vector<Wanted> in_order(TreeEntries entries)
{
    for (auto* group : {&entries.removed_dirs, &entries.removed_after_moves})
        std::stable_sort(group->begin(), group->end(), [](const Wanted& a, const Wanted& b) {
            return depth_of(a.target) > depth_of(b.target);
        });
    std::stable_sort(
        entries.files.begin(), entries.files.end(),
        [](const Wanted& a, const Wanted& b) { return packs_before(a.new_name, b.new_name); });
    std::vector<Wanted> ordered;
    for (auto* group : {&entries.deletes, &entries.removed_dirs, &entries.made_dirs, &entries.moves,
                        &entries.files, &entries.removed_after_moves})
        ordered.insert(ordered.end(), group->begin(), group->end());
    return ordered;
}

}  // namespace veyrand::compare
