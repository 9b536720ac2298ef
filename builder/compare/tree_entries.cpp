// Comparing every old tree with the new one: deletes, directories, files of
// every old version and moves, each group as found, then put in order.
#include "compare/tree_entries.h"

#include <algorithm>
#include <set>
#include <string>

#include "compare/move_entries.h"
#include "compare/order.h"
#include "compare/trees.h"
#include "compare/versions.h"
#include "names/name_parts.h"

namespace veyrand::compare {

namespace fs = std::filesystem;

namespace {

// Whether the directory inner lies somewhere below outer, as the file
// system resolves both.
bool lies_within(const fs::path& inner, const fs::path& outer)
{
    std::error_code ec;
    fs::path in = fs::weakly_canonical(fs::absolute(inner), ec);
    fs::path out = fs::weakly_canonical(fs::absolute(outer), ec);
    auto [o, i] = std::mismatch(out.begin(), out.end(), in.begin(), in.end());
    return o == out.end() && i != in.end();
}

// Both trees are there, and are directories, and neither holds the other.
bool trees_given(const inputs::BuildOptions& options, report::Diagnostics& diagnostics)
{
    if (options.old_dir.empty() || options.new_dir.empty()) {
        diagnostics.error("trees", "both the old and the new tree are needed");
        return false;
    }
    for (const fs::path& dir : {options.old_dir, options.new_dir})
        if (std::optional<std::string> problem = inputs::directory_problem(dir)) {
            diagnostics.error(dir.string(), *problem);
            return false;
        }
    if (fs::equivalent(options.old_dir, options.new_dir)) {
        diagnostics.warning("trees",
                            options.old_dir.string() + " and " + options.new_dir.string() +
                                " are the same directory, so the installer has nothing to change");
        return true;
    }
    // One tree inside the other would be compared as a folder of files:
    // the installer would add the whole old tree, or delete the new one.
    std::vector<fs::path> olds = options.earlier_old_dirs;
    olds.push_back(options.old_dir);
    for (const fs::path& old : olds) {
        if (lies_within(old, options.new_dir)) {
            diagnostics.error("trees", old.string() + " lies inside the new tree " +
                                           options.new_dir.string() +
                                           ", which would carry it as files of the new version; "
                                           "give trees that stand side by side");
            return false;
        }
        if (lies_within(options.new_dir, old)) {
            diagnostics.error("trees", options.new_dir.string() + " lies inside the old tree " +
                                           old.string() +
                                           ", which would carry it as files of the old version; "
                                           "give trees that stand side by side");
            return false;
        }
    }
    return true;
}

// The scanned old versions, latest first: the last old tree, then the
// earlier ones from the newest back.
std::vector<const inputs::ScannedTree*> latest_first(const ScannedTrees& trees)
{
    std::vector<const inputs::ScannedTree*> olds{&trees.old_tree};
    for (size_t k = trees.earlier.size(); k-- > 0;)
        olds.push_back(&trees.earlier[k]);
    return olds;
}

// Every old version, latest first, under the spellings the trees share.
std::vector<OldTree> old_versions(const std::vector<const inputs::ScannedTree*>& olds,
                                  const std::vector<RespelledTree>& respelled)
{
    std::vector<OldTree> old_trees;
    for (size_t k = 0; k < olds.size(); k++)
        old_trees.push_back({olds[k]->root, &respelled[k]});
    return old_trees;
}

// What moves read and write, which the other entries of the trees leave
// alone: the old names, the new names, the directories they leave.
struct MovedNames {
    std::set<std::string> from, to, left;
};

MovedNames names_of(const std::vector<Wanted>& moves)
{
    MovedNames names;
    for (const Wanted& m : moves) {
        if (!m.moved)
            continue;
        names.from.insert(m.target);
        names.to.insert(m.new_name);
        for (const std::string& dir : names::dirs_above(m.target))
            names.left.insert(dir);
    }
    return names;
}

// A delete carries the content of the latest old version that holds the
// file, so that an inspection can tell a file the package knows from a
// file of the user's under its name.
Wanted deleted_file(const std::vector<OldTree>& old_trees, const std::string& name,
                    const inputs::TreeItem& item)
{
    Wanted w = simple_entry(ENTRY_DELETE, name, "", item);
    for (const OldTree& t : old_trees)
        if (is_file(t.items(), name)) {
            w.old_file = t.file(name);
            break;
        }
    return w;
}

// A directory a file moves out of is removed only after the move. Deletes
// and directories go by every old version at once: a delete of a file the
// user's version lacks, like a directory that already stands, counts as
// done.
void compare_old_names(const std::vector<OldTree>& old_trees, const inputs::TreeListing& news,
                       const MovedNames& moved, TreeEntries& entries)
{
    for (const auto& [name, item] : union_of(old_trees)) {
        if (!item.directory && !is_file(news, name) && !moved.from.count(name))
            entries.deletes.push_back(deleted_file(old_trees, name, item));
        if (item.directory && !is_dir(news, name))
            (moved.left.count(name) ? entries.removed_after_moves : entries.removed_dirs)
                .push_back(simple_entry(ENTRY_REMOVE_DIR, name, "", item));
    }
}

void compare_new_names(const inputs::BuildOptions& options, const std::vector<OldTree>& old_trees,
                       const inputs::TreeListing& news, const MovedNames& moved,
                       TreeEntries& entries, report::Diagnostics& diagnostics)
{
    for (const auto& [name, item] : news) {
        if (moved.to.count(name))
            continue;
        if (item.directory) {
            if (!in_every_tree(old_trees, name, true))
                entries.made_dirs.push_back(simple_entry(ENTRY_MAKE_DIR, "", name, item));
            continue;
        }
        if (std::optional<Wanted> w = file_of_versions(options, old_trees, name, item, diagnostics))
            entries.files.push_back(*w);
    }
}

// A name whose last part the new tree spells otherwise only in letter
// case keeps the installed spelling where no entry renames it: a
// directory, which no entry renames, and a file with the same content,
// which needs no entry. MS-DOS keeps every name in capitals, so only the
// host shows it.
void report_kept_spellings(const inputs::BuildOptions& options,
                           const std::vector<RespelledTree>& olds, const inputs::TreeListing& news,
                           const TreeEntries& entries, report::Diagnostics& diagnostics)
{
    if (!options.stub->host)
        return;
    std::set<std::string> updated, reported;
    for (const Wanted& w : entries.files)
        updated.insert(w.new_name);
    for (const RespelledTree& tree : olds)
        for (const auto& [name, own] : tree.own) {
            bool directory = tree.items.at(name).directory;
            if (!news.count(name) || names::base_of(own) == names::base_of(name) ||
                (!directory && updated.count(name)) || !reported.insert(own).second)
                continue;
            diagnostics.warning(
                own, "is " + name + " in the new tree: the installer takes the two for one " +
                         (directory ? "directory and renames no directory"
                                    : "file, and with the same content leaves it as it is") +
                         ", so an installed " + own + " keeps that spelling");
        }
}

// Trees given in the wrong order make an installer that takes the user
// back a version. The evidence is the dates of the changed files: where
// every one that differs is older in the new tree, the build is a
// downgrade, refused unless the publisher says it is meant (a rollback
// always is). Trees whose changed files all keep one date, as packages of
// some registries do, tell nothing, and the build says so.
void refuse_unmeant_downgrade(const inputs::BuildOptions& options, const inputs::TreeListing& olds,
                              const inputs::TreeListing& news, const std::vector<Wanted>& files,
                              report::Diagnostics& diagnostics)
{
    if (options.downgrade)
        return;
    auto when = [](const inputs::TreeItem& item) {
        return uint32_t(item.dos_date) << 16 | item.dos_time;
    };
    size_t changed = 0, older = 0, newer = 0;
    for (const Wanted& w : files) {
        auto old = olds.find(w.target), now = news.find(w.new_name);
        if (!is_update_entry(w.type) || w.moved || old == olds.end() || now == news.end())
            continue;
        changed++;
        older += when(now->second) < when(old->second);
        newer += when(now->second) > when(old->second);
    }
    std::string trees = options.old_dir.string() + " and " + options.new_dir.string();
    if (older > 0 && newer == 0)
        diagnostics.error("trees", "every changed file is older in " + options.new_dir.string() +
                                       " than in " + options.old_dir.string() +
                                       ", so the installer would take its users back a "
                                       "version: give the trees oldest first, or --downgrade "
                                       "(downgrade = true) if going back is meant");
    else if (changed > 0 && older == 0 && newer == 0)
        diagnostics.remark("trees", "the changed files carry the same dates in " + trees +
                                        ", so the dates cannot tell which tree is older: the "
                                        "build takes them in the order given");
}

// The installer renames no directory, so a name below a directory that the
// new tree spells otherwise only in letter case goes where the installed
// directory stands, under the latest old tree's spelling of it: a host
// directory may hold the new spelling too, as a directory of the user's.
std::string in_installed_directories(const std::vector<RespelledTree>& olds,
                                     const std::string& name)
{
    for (size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
        std::string directory = name.substr(0, slash);
        for (const RespelledTree& tree : olds) {
            auto it = tree.items.find(directory);
            if (it != tree.items.end() && it->second.directory)
                return own_spelling(tree, directory) + name.substr(slash);
        }
    }
    return name;
}

void respell_new_names(const std::vector<RespelledTree>& olds, TreeEntries& entries)
{
    for (std::vector<Wanted>* group : {&entries.made_dirs, &entries.moves, &entries.files})
        for (Wanted& w : *group)
            if (!w.new_name.empty())
                w.new_name = in_installed_directories(olds, w.new_name);
}

}  // namespace

void compare_trees(const inputs::BuildOptions& options, PlanTables& tables,
                   report::BuildSummary& summary, report::Diagnostics& diagnostics)
{
    if (!trees_given(options, diagnostics))
        return;
    ScannedTrees trees = scan_trees(options, tables.tree_names, summary, diagnostics);
    const inputs::TreeListing& olds = trees.old_tree.items;
    const inputs::TreeListing& news = trees.new_tree.items;
    std::vector<const inputs::ScannedTree*> scanned_olds = latest_first(trees);
    std::vector<RespelledTree> respelled = respell_old_trees(news, scanned_olds);
    std::vector<OldTree> old_trees = old_versions(scanned_olds, respelled);
    TreeEntries entries;
    // A move is found between two trees; with several old versions a
    // file goes under its own name.
    if (may_make_moves(options) && trees.earlier.empty())
        entries.moves = find_moves(options, olds, news);
    MovedNames moved = names_of(entries.moves);
    compare_old_names(old_trees, news, moved, entries);
    compare_new_names(options, old_trees, news, moved, entries, diagnostics);
    report_kept_spellings(options, respelled, news, entries, diagnostics);
    refuse_unmeant_downgrade(options, olds, news, entries.files, diagnostics);
    respell_new_names(respelled, entries);
    for (const inputs::KeptRequest& k : options.kept)
        if (!is_file(news, k.file))
            diagnostics.error(k.file, "a kept region (" + k.where +
                                          ") names a file that is not in the new tree");
    tables.wanted = in_order(std::move(entries));
}

}  // namespace veyrand::compare
