// Choosing, for each file, which old versions an update carries streams for.
#include "compare/versions.h"

#include <algorithm>

#include "inputs/file_rules.h"
#include "names/name_glob.h"
#include "system/mapped_file.h"

namespace veyrand::compare {

namespace fs = std::filesystem;

namespace {

bool same_contents(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    try {
        system::MappedFile ma(a), mb(b);
        return std::equal(ma.bytes().begin(), ma.bytes().end(), mb.bytes().begin());
    } catch (const std::exception&) {
        return false;  // the entry's own reading says what is wrong
    }
}

// The distinct old versions of name that differ from the new one, latest
// first; with a kept region, every distinct one.
std::vector<fs::path> distinct_versions(const std::vector<OldTree>& trees, const std::string& name,
                                        const Wanted& w)
{
    std::vector<fs::path> versions;
    for (const OldTree& t : trees) {
        if (!is_file(t.items(), name))
            continue;
        fs::path file = t.file(name);
        bool known = std::any_of(versions.begin(), versions.end(),
                                 [&](const fs::path& v) { return same_contents(v, file); });
        if (!known && (w.kept || !same_contents(file, w.new_file)))
            versions.push_back(file);
    }
    return versions;
}

}  // namespace

inputs::TreeListing union_of(const std::vector<OldTree>& trees)
{
    inputs::TreeListing all;
    for (const OldTree& t : trees)
        for (const auto& [name, item] : t.items())
            all.emplace(name, item);
    return all;
}

bool in_every_tree(const std::vector<OldTree>& trees, const std::string& name, bool directory)
{
    return std::all_of(trees.begin(), trees.end(), [&](const OldTree& t) {
        return directory ? is_dir(t.items(), name) : is_file(t.items(), name);
    });
}

std::optional<Wanted> file_of_versions(const inputs::BuildOptions& options,
                                       const std::vector<OldTree>& trees, const std::string& name,
                                       const inputs::TreeItem& item,
                                       report::Diagnostics& diagnostics)
{
    Wanted w;
    w.new_name = name;
    w.new_file = options.new_dir / name;
    w.item = item;
    w.label = name;
    w.kept = kept_for(options.kept, name);
    w.missing_from_some = !in_every_tree(trees, name, false);
    auto latest = std::find_if(trees.begin(), trees.end(),
                               [&](const OldTree& t) { return is_file(t.items(), name); });
    bool in_no_tree = latest == trees.end();
    if (w.missing_from_some && (w.kept || (in_no_tree && !options.identify_added_files))) {
        w.type = ENTRY_ADD;
        // A file of the user's under the added name goes to the backup
        // name, where the package keeps backups, as an updated file does.
        w.backup = inputs::backup_name(options.backup_rule, inputs::dos_name(name));
        if (w.kept)
            diagnostics.error(name, std::string("has a kept region but is not in ") +
                                        (trees.size() == 1 ? "the old tree" : "every old tree"));
        return w;
    }
    std::vector<fs::path> versions = distinct_versions(trees, name, w);
    if (versions.empty() && !w.missing_from_some)
        return std::nullopt;
    w.type = names::matches_any(options.quiet_patterns, name) ? ENTRY_UPDATE_QUIET : ENTRY_UPDATE;
    w.target = in_no_tree ? name : own_spelling(*latest->tree, name);
    // Where every old tree that has the file has the new version, that
    // is the entry's own old version, found up to date.
    w.old_file = versions.empty() ? w.new_file : versions.front();
    w.backup = inputs::backup_name(options.backup_rule, inputs::dos_name(w.target));
    w.may_become_add = w.type == ENTRY_UPDATE && !w.kept;
    w.send_whole = names::matches_any(options.whole_patterns, name);
    if (w.kept) {
        // A kept region is given for one old version's offsets.
        w.old_file = trees.front().file(name);
        if (versions.size() > 1)
            diagnostics.warning(name, "has a kept region, so only the last old tree's version is "
                                      "updated; a file of an earlier version is refused");
        return w;
    }
    if (!versions.empty())
        w.alternative_files.assign(versions.begin() + 1, versions.end());
    return w;
}

}  // namespace veyrand::compare
