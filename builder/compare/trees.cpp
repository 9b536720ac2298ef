// Each tree scanned by the publisher's rules, its refusals and clashes
// reported, its names kept for the backup checks.
#include "compare/trees.h"

#include "names/name_glob.h"
#include "names/name_parts.h"

namespace veyrand::compare {

namespace fs = std::filesystem;

namespace {

// Each refused name becomes an error of its own under its full path, and the scan's result is
// kept, so one run can report the problems of several trees together.
void take_refusals(const inputs::ScannedTree& tree, report::Diagnostics& diagnostics)
{
    for (const inputs::TreeProblem& p : tree.refused)
        diagnostics.error((tree.root / p.name).string(), p.what);
}

// However many links the two trees refused, the advice is given once: the return after the first
// link found leaves both loops.
void explain_links(const inputs::ScannedTree& old_tree, const inputs::ScannedTree& new_tree,
                   report::Diagnostics& diagnostics)
{
    for (const inputs::ScannedTree* tree : {&old_tree, &new_tree})
        for (const inputs::TreeProblem& p : tree->refused)
            if (p.link) {
                diagnostics.note("symbolic links",
                                 "--follow-symlinks takes the file each one points to, "
                                 "--exclude GLOB leaves it out");
                return;
            }
}

// The key is the folded DOS form of the name, while the text keeps the tree's own spelling for
// messages. emplace never replaces an entry, so the first tree to bring a key is the one
// described, and the order of the calls decides which that is.
void remember_names(const inputs::ScannedTree& tree, const char* which,
                    std::map<std::string, std::string>& tree_names)
{
    for (const auto& [name, item] : tree.items)
        tree_names.emplace(names::fold(inputs::dos_name(name)),
                           std::string(which) + " " + (item.directory ? "directory " : "file ") +
                               name);
}

// The map holds the first spelling met for each folded name. With Readme.txt, README.txt and
// readme.txt in one tree, the second and third each give an error that names the first. Files and
// directories share the map, so a file clashes with a directory too.
void check_case_clashes(const inputs::ScannedTree& tree, report::Diagnostics& diagnostics)
{
    std::map<std::string, std::string> seen;
    for (const auto& [name, item] : tree.items) {
        auto [it, fresh] = seen.emplace(names::fold(name), name);
        if (!fresh)
            diagnostics.error((tree.root / name).string(),
                              "differs from " + it->second +
                                  " only in letter case; the installer's names "
                                  "ignore case, so one would overwrite the other");
    }
}

// Adds to the totals rather than setting them, as it runs once for each tree: a file excluded from
// both the old and the new tree counts twice.
void count_left_out(const inputs::ScannedTree& tree, report::BuildSummary& summary)
{
    summary.excluded += tree.excluded.size();
    summary.followed += tree.followed.size();
}

// The old trees before the last, oldest first, as the options give them.
std::vector<inputs::ScannedTree> scan_earlier_trees(const inputs::BuildOptions& options,
                                                    const inputs::ScanRules& rules,
                                                    std::map<std::string, std::string>& tree_names,
                                                    report::BuildSummary& summary,
                                                    report::Diagnostics& diagnostics)
{
    std::vector<inputs::ScannedTree> trees;
    for (const fs::path& dir : options.earlier_old_dirs) {
        // trees_given checks only the last old tree and the new one with directory_problem, so the
        // earlier ones are checked here. One with a problem is reported and skipped, so the result
        // can be shorter than earlier_old_dirs and its positions need not match.
        if (std::optional<std::string> problem = inputs::directory_problem(dir)) {
            diagnostics.error(dir.string(), *problem);
            continue;
        }
        trees.push_back(scan_tree(dir, rules));
        take_refusals(trees.back(), diagnostics);
        remember_names(trees.back(), "an old tree's", tree_names);
        check_case_clashes(trees.back(), diagnostics);
        count_left_out(trees.back(), summary);
    }
    return trees;
}

}  // namespace

// Expects old_dir and new_dir to have passed trees_given. Problems go to diagnostics, and the
// trees are returned all the same for compare_trees to go on with.
ScannedTrees scan_trees(const inputs::BuildOptions& options,
                        std::map<std::string, std::string>& tree_names,
                        report::BuildSummary& summary, report::Diagnostics& diagnostics)
{
    inputs::ScanRules rules;
    rules.follow_symlinks = options.follow_symlinks;
    // Holds options by reference, so rules must not outlive this call's options.
    rules.excluded = [&](const std::string& name) {
        return names::matches_any(options.exclude_patterns, name);
    };
    ScannedTrees trees;
    trees.old_tree = scan_tree(options.old_dir, rules);
    trees.new_tree = scan_tree(options.new_dir, rules);
    take_refusals(trees.old_tree, diagnostics);
    take_refusals(trees.new_tree, diagnostics);
    explain_links(trees.old_tree, trees.new_tree, diagnostics);
    // The old tree goes first, so a name in both trees is described as the old tree's.
    remember_names(trees.old_tree, "the old tree's", tree_names);
    remember_names(trees.new_tree, "the new tree's", tree_names);
    count_left_out(trees.old_tree, summary);
    count_left_out(trees.new_tree, summary);
    check_case_clashes(trees.old_tree, diagnostics);
    check_case_clashes(trees.new_tree, diagnostics);
    if (options.set_file_times)
        for (const std::string& name : trees.new_tree.undatable)
            diagnostics.warning((options.new_dir / name).string(),
                                "is dated outside 1980 to 2107, the years a DOS date holds; the "
                                "installer dates it 1980-01-01 or 2107-12-31, whichever is "
                                "nearer");
    // Scanned last, so in tree_names the earlier trees add only names that neither main tree has.
    // They stay oldest first, which latest_first relies on when it walks them from the back.
    trees.earlier = scan_earlier_trees(options, rules, tree_names, summary, diagnostics);
    return trees;
}

}  // namespace veyrand::compare
