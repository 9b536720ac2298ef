// The names a move may read and write, and the entries a chosen move makes.
#include "compare/move_entries.h"

#include <set>
#include <string>

#include "inputs/file_rules.h"
#include "names/name_glob.h"
#include "names/name_parts.h"
#include "similar/moved_files.h"

namespace veyrand::compare {
namespace {

std::set<std::string> folded_names(const inputs::TreeListing& tree)
{
    std::set<std::string> names;
    for (const auto& [name, item] : tree)
        names.insert(names::fold(name));
    return names;
}

// True when name, a file of one tree, stands in the other tree under no
// spelling, and neither does any directory above it that is not in both:
// then no delete, add or directory entry works on what a move reads or
// writes, in whatever order they run. The installer's search finds no
// hidden file.
bool may_move(const std::string& name, const inputs::TreeListing& other,
              const std::set<std::string>& other_spellings)
{
    if (names::base_of(name)[0] == '.' || other_spellings.count(names::fold(name)))
        return false;
    for (const std::string& dir : names::dirs_above(name))
        if (!is_dir(other, dir) && other_spellings.count(names::fold(dir)))
            return false;
    return true;
}

// A new file the publisher wants quiet, whole or with a kept region
// goes as it asked: a quiet move of a customised file would leave the
// new name missing without a word.
bool may_move_to(const inputs::BuildOptions& options, const std::string& name)
{
    return !kept_for(options.kept, name) && !names::matches_any(options.quiet_patterns, name) &&
           !names::matches_any(options.whole_patterns, name);
}

// The installed file keeps its backup like any updated file's.
Wanted move_entry(const inputs::BuildOptions& options, const similar::ChosenMove& move,
                  const inputs::TreeItem& item)
{
    Wanted w;
    w.type = ENTRY_UPDATE;
    w.target = move.old_name;
    w.new_name = move.new_name;
    w.old_file = options.old_dir / move.old_name;
    w.new_file = options.new_dir / move.new_name;
    w.item = item;
    w.label = move.old_name + " -> " + move.new_name;
    w.backup = inputs::backup_name(options.backup_rule, inputs::dos_name(move.old_name));
    w.moved = true;
    w.delta = move.delta;
    return w;
}

// A rebuilt file under another name leaves the installed file where it
// is, unless it moved to a backup name of its own; so the old name is
// deleted right after its move. A move that refuses a customised file
// has then stopped the run before anything changed (may_make_moves).
std::vector<Wanted> with_old_names_deleted(const std::vector<Wanted>& moves,
                                           const inputs::TreeListing& olds)
{
    std::vector<Wanted> entries;
    for (const Wanted& m : moves) {
        entries.push_back(m);
        if (m.backup.empty()) {
            entries.push_back(simple_entry(ENTRY_DELETE, m.target, "", olds.at(m.target)));
            entries.back().old_file = m.old_file;
        }
    }
    return entries;
}

}  // namespace

bool may_make_moves(const inputs::BuildOptions& options)
{
    return options.moves && (options.verify_first || !options.backup_rule.empty());
}

std::vector<Wanted> find_moves(const inputs::BuildOptions& options, const inputs::TreeListing& olds,
                               const inputs::TreeListing& news)
{
    std::set<std::string> old_spellings = folded_names(olds), new_spellings = folded_names(news);
    similar::MoveSearch search;
    search.old_dir = options.old_dir;
    search.new_dir = options.new_dir;
    // The search may find an old file in a directory below, and the new
    // name then lies in that directory too, where the directories this
    // package makes are not.
    search.same_directory_only = options.search_subdirs;
    for (const auto& [name, item] : olds)
        if (!item.directory && may_move(name, news, new_spellings))
            search.sources.push_back(name);
    for (const auto& [name, item] : news)
        if (!item.directory && may_move(name, olds, old_spellings) && may_move_to(options, name))
            search.destinations.push_back(name);
    std::vector<Wanted> moves;
    for (const similar::ChosenMove& m : choose_moves(search))
        moves.push_back(move_entry(options, m, news.at(m.new_name)));
    return with_old_names_deleted(moves, olds);
}

}  // namespace veyrand::compare
