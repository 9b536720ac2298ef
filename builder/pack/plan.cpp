#include "pack/plan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

#include "base/dos_names.h"
#include "delta/delta.h"
#include "pack/glob.h"
#include "pack/mapped_file.h"
#include "pack/moves.h"
#include "package/alternatives.h"

namespace veyrand {

namespace fs = std::filesystem;
using Span = std::span<const uint8_t>;

namespace {

// The installer's name fields, the path buffers of its search and the
// field a directory search lists a name in, each without its NUL.
constexpr size_t NAME_FIELD_MAX = NAME_SIZE - 1;
constexpr size_t SEARCH_PATH_MAX = SEARCH_PATH_SIZE - 1;
constexpr size_t LISTED_NAME_MAX = DOS_NAME_SIZE - 1;
constexpr uint64_t FILE_SIZE_MAX = std::numeric_limits<decltype(EntryRecord::new_size)>::max();
constexpr size_t ENTRY_COUNT_MAX = std::numeric_limits<decltype(PackageHeader::entry_count)>::max();

// The one form of all the spellings DOS takes for the same name.
std::string fold(std::string s)
{
    for (char& c : s)
        c = fold_dos_char(c);
    return s;
}

std::vector<std::string> parts_of(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

std::string base_of(const std::string& name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

size_t depth_of(const std::string& name)
{
    return (size_t)std::count(name.begin(), name.end(), '/');
}

// The directories above name, nearest last: "a/b/c" gives "a" and "a/b".
std::vector<std::string> dirs_above(const std::string& name)
{
    std::vector<std::string> dirs;
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
        dirs.push_back(name.substr(0, slash));
    return dirs;
}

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

bool is_dir(const TreeListing& tree, const std::string& name)
{
    auto it = tree.find(name);
    return it != tree.end() && it->second.directory;
}

bool is_file(const TreeListing& tree, const std::string& name)
{
    auto it = tree.find(name);
    return it != tree.end() && !it->second.directory;
}

// Where a file's entry stands among the others: by the file name read from
// its end, so that files of a kind stand together, by extension and then by
// the parts nearest it ("min.js", "d.ts", "iterable.d.ts"), and what they
// share lies within the packer's 8 KiB window of each other rather than a
// directory apart.
bool packs_before(const std::string& a, const std::string& b)
{
    auto key = [](const std::string& name) {
        std::string base = fold(base_of(name));
        return std::make_tuple(std::string(base.rbegin(), base.rend()), name);
    };
    return key(a) < key(b);
}

bool matches_any(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& p : patterns)
        if (glob_match(p, name))
            return true;
    return false;
}

}  // namespace

bool glob_match(const std::string& pattern, const std::string& name)
{
    return glob_parts(parts_of(pattern), 0, parts_of(name), 0);
}

bool is_dos_name(const std::string& part)
{
    static const std::string allowed_marks = "!#$%&'()-@^_`{}~";
    auto valid_char = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               allowed_marks.find((char)c) != std::string::npos;
    };
    size_t dot = part.find('.');
    std::string base = part.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    if (dot != std::string::npos && ext.empty())
        return false;
    for (char c : base + ext)
        if (!valid_char((unsigned char)c))
            return false;
    return true;
}

bool Plan::ok() const
{
    return std::none_of(findings.begin(), findings.end(),
                        [](const Finding& f) { return f.severity == Severity::error; });
}

namespace {

// One entry before its data is made: what the trees or the manifest ask for.
struct Wanted {
    uint8_t type = 0;
    std::string target;  // '/' names
    std::string new_name;
    std::string backup;  // DOS name, may be empty
    fs::path old_file;
    fs::path new_file;
    TreeItem item;  // date and time of the new version
    // A changed file of the trees, updated loudly, without a kept region:
    // the one kind that may go as a delete and an add when an update entry
    // cannot work for it.
    bool may_become_add = false;
    bool send_whole = false;  // the publisher asked for the whole file
    bool by_hand = false;     // from the manifest's entries
    std::optional<KeptRegion> kept;
    std::string label;  // the name in messages
    // A file that moved: target is its old name, new_name its new one.
    bool moved = false;
    std::shared_ptr<const Bytes> delta;  // the stream already made while pairing
    // Other old versions of an update from the trees, latest first, each
    // carried with a stream of its own in the entry's extra-data item.
    std::vector<fs::path> alternative_files;
    // Some old tree lacks the file: the item carries that version too, with
    // a stream that builds the file from nothing.
    bool missing_from_some = false;
};

class Planner {
public:
    Planner(const BuildOptions& options, const Progress& progress)
        : options_(options), progress_(progress)
    {
    }

    Plan run()
    {
        check_texts();
        check_backup_rule();
        check_kept_specs();
        if (!options_.old_dir.empty() || !options_.new_dir.empty())
            compare_trees();
        add_hand_entries();
        check_names();
        check_hand_overlaps();
        if (plan_.ok())
            make_entries();
        if (plan_.ok())
            check_totals();
        return std::move(plan_);
    }

private:
    void error(const std::string& name, const std::string& text)
    {
        add(Severity::error, name, text);
    }
    void warning(const std::string& name, const std::string& text)
    {
        add(Severity::warning, name, text);
    }
    void note(const std::string& name, const std::string& text) { add(Severity::note, name, text); }
    void add(Severity severity, const std::string& name, const std::string& text)
    {
        plan_.findings.push_back({severity, name, text});
    }

    void report_progress(uint64_t done, const std::string& name)
    {
        if (progress_)
            progress_(done, progress_total_, name);
    }

    // A rule's braces hold one of the four parts; anything else is a typing
    // slip that would give every backup the same literal name.
    void check_backup_rule()
    {
        const std::string& rule = options_.backup_rule;
        for (size_t open = rule.find('{'); open != std::string::npos;
             open = rule.find('{', open + 1)) {
            size_t close = rule.find('}', open);
            std::string part = rule.substr(open, close == std::string::npos ? std::string::npos
                                                                            : close - open + 1);
            if (part != "{dir}" && part != "{name}" && part != "{stem}" && part != "{ext}")
                error("backup rule " + rule, part + " is none of {dir} {name} {stem} {ext}");
        }
    }

    void check_kept_specs()
    {
        std::map<std::string, std::string> seen;
        for (const KeptSpec& k : options_.kept) {
            auto [it, fresh] = seen.emplace(fold(k.file), k.where);
            if (!fresh)
                error(k.file, "has a second kept region (" + k.where + ", the first " + it->second +
                                  "); a file has at most one");
        }
    }

    void check_texts()
    {
        PackageDefinition& definition = plan_.definition;
        // The title ends without a line end; each notice is a line of its own.
        auto as_line = [](const std::string& notice) {
            return notice.empty() ? notice : "\r\n" + notice;
        };
        definition.messages[MSG_NOTICE_1] = as_line(options_.notice_1);
        definition.messages[MSG_NOTICE_2] = as_line(options_.notice_2);
        size_t pool = 0;
        for (const std::string& m : definition.messages)
            pool += m.size() + 1;
        if (pool > MESSAGE_POOL_SIZE)
            error("notices", "the messages with both notices take " + std::to_string(pool) +
                                 " bytes; the installer holds " +
                                 std::to_string(MESSAGE_POOL_SIZE) + ": shorten the notices by " +
                                 std::to_string(pool - MESSAGE_POOL_SIZE));
        for (const std::string* notice : {&options_.notice_1, &options_.notice_2})
            if (notice->find('\0') != std::string::npos)
                error("notices", "a notice cannot hold a NUL byte");
        if (!options_.description.empty()) {
            if (options_.description.size() > DESCRIPTION_SIZE - 1 ||
                options_.description.find('\0') != std::string::npos)
                error("description",
                      "the description holds " + std::to_string(options_.description.size()) +
                          " characters; at most " + std::to_string(DESCRIPTION_SIZE - 1) + " fit");
            definition.flags |= PKG_SHOW_DESCRIPTION;
            definition.description = options_.description;
        }
        if (options_.password) {
            const std::string& p = *options_.password;
            if (p.empty())
                error("password", "the password is empty");
            else if (p.size() > PASSWORD_SIZE - 1 || p.find('\0') != std::string::npos)
                error("password", "the password has " + std::to_string(p.size()) +
                                      " characters; at most " + std::to_string(PASSWORD_SIZE - 1) +
                                      " fit");
            definition.flags |= PKG_ASK_PASSWORD;
            definition.password = p;
        }
        if (options_.verify_first)
            definition.flags |= PKG_VERIFY_FIRST;
        if (options_.search_subdirs)
            definition.flags |= PKG_SEARCH_SUBDIRS;
        if (options_.delete_backups) {
            definition.flags |= PKG_DELETE_BACKUPS;
            if (options_.backup_rule.empty())
                warning("delete-backups",
                        "no backup rule is set, so there are no backups to delete");
        }
        definition.set_file_times = options_.set_file_times ? 1 : 0;
    }

    void take_refusals(const ScannedTree& tree)
    {
        for (const TreeProblem& p : tree.refused)
            error((tree.root / p.name).string(), p.what);
    }

    void explain_links(const ScannedTree& old_tree, const ScannedTree& new_tree)
    {
        for (const ScannedTree* tree : {&old_tree, &new_tree})
            for (const TreeProblem& p : tree->refused)
                if (p.link) {
                    note("symbolic links", "--follow-symlinks takes the file each one points to, "
                                           "--exclude GLOB leaves it out");
                    return;
                }
    }

    // Every name of both trees, folded as the installer folds it: a backup
    // must not take the place of any of them, changed or not.
    void remember_tree_names(const ScannedTree& tree, const char* which)
    {
        for (const auto& [name, item] : tree.items)
            tree_names_.emplace(fold(dos_name(name)),
                                std::string(which) + " " +
                                    (item.directory ? "directory " : "file ") + name);
    }

    void check_case_clashes(const ScannedTree& tree)
    {
        std::map<std::string, std::string> seen;
        for (const auto& [name, item] : tree.items) {
            auto [it, fresh] = seen.emplace(fold(name), name);
            if (!fresh)
                error((tree.root / name).string(),
                      "differs from " + it->second +
                          " only in letter case; the installer's names "
                          "ignore case, so one would overwrite the other");
        }
    }

    std::optional<KeptRegion> kept_for(const std::string& name)
    {
        for (const KeptSpec& k : options_.kept)
            if (k.file == name)
                return KeptRegion{k.old_offset, k.new_offset, k.length};
        return std::nullopt;
    }

    void compare_trees()
    {
        if (options_.old_dir.empty() || options_.new_dir.empty()) {
            error("trees", "both the old and the new tree are needed");
            return;
        }
        for (const fs::path& dir : {options_.old_dir, options_.new_dir})
            if (!fs::is_directory(dir)) {
                error(dir.string(), "is not a directory");
                return;
            }
        if (fs::equivalent(options_.old_dir, options_.new_dir))
            warning("trees", options_.old_dir.string() + " and " + options_.new_dir.string() +
                                 " are the same directory, so the installer has nothing to change");
        ScanRules rules;
        rules.follow_symlinks = options_.follow_symlinks;
        rules.excluded = [&](const std::string& name) {
            return matches_any(options_.exclude_patterns, name);
        };
        ScannedTree old_tree = scan_tree(options_.old_dir, rules);
        ScannedTree new_tree = scan_tree(options_.new_dir, rules);
        take_refusals(old_tree);
        take_refusals(new_tree);
        explain_links(old_tree, new_tree);
        remember_tree_names(old_tree, "the old tree's");
        remember_tree_names(new_tree, "the new tree's");
        plan_.summary.excluded = old_tree.excluded.size() + new_tree.excluded.size();
        plan_.summary.followed = old_tree.followed.size() + new_tree.followed.size();
        check_case_clashes(old_tree);
        check_case_clashes(new_tree);
        std::vector<ScannedTree> earlier = scan_earlier_trees(rules);
        const TreeListing& olds = old_tree.items;
        const TreeListing& news = new_tree.items;
        // Every old version, latest first: the last old tree, then the
        // earlier ones from the newest back.
        std::vector<OldTree> old_trees{{options_.old_dir, &olds}};
        for (size_t k = earlier.size(); k-- > 0;)
            old_trees.push_back({earlier[k].root, &earlier[k].items});
        TreeListing every_old = union_of(old_trees);
        // A move is found between two trees; with several old versions a
        // file goes under its own name.
        std::vector<Wanted> moves = may_make_moves() && earlier.empty() ? find_moves(olds, news)
                                                                        : std::vector<Wanted>{};
        std::set<std::string> moved_from, moved_to, left_by_moves;
        for (const Wanted& m : moves) {
            if (!m.moved)
                continue;
            moved_from.insert(m.target);
            moved_to.insert(m.new_name);
            for (const std::string& dir : dirs_above(m.target))
                left_by_moves.insert(dir);
        }
        // A directory a file moves out of is removed only after the move.
        // Deletes and directories go by every old version at once: a
        // delete of a file the user's version lacks, like a directory that
        // already stands, counts as done.
        std::vector<Wanted> deletes, removed_dirs, made_dirs, files, removed_after_moves;
        for (const auto& [name, item] : every_old) {
            if (!item.directory && !is_file(news, name) && !moved_from.count(name))
                deletes.push_back(simple(ENTRY_DELETE, name, "", item));
            if (item.directory && !is_dir(news, name))
                (left_by_moves.count(name) ? removed_after_moves : removed_dirs)
                    .push_back(simple(ENTRY_REMOVE_DIR, name, "", item));
        }
        for (const auto& [name, item] : news) {
            if (moved_to.count(name))
                continue;
            if (item.directory) {
                if (!in_every_tree(old_trees, name, true))
                    made_dirs.push_back(simple(ENTRY_MAKE_DIR, "", name, item));
                continue;
            }
            if (std::optional<Wanted> w = file_of_versions(old_trees, name, item))
                files.push_back(*w);
        }
        for (const KeptSpec& k : options_.kept)
            if (!is_file(news, k.file))
                error(k.file,
                      "a kept region (" + k.where + ") names a file that is not in the new tree");
        put_in_order(deletes, removed_dirs, made_dirs, moves, files, removed_after_moves);
    }

    // The entries of the trees in the order the installer carries them
    // out: files deleted before the directories that held them, which go
    // deepest first; directories made before what goes into them; a moved
    // file's update before the delete of its old name, which follows it in
    // moves. Moves read names no other entry of the trees works on, so
    // they need only the directories made before them and those they leave
    // removed after them. Updates and adds work on names of their own, so
    // among them the order is the packer's.
    void put_in_order(std::vector<Wanted>& deletes, std::vector<Wanted>& removed_dirs,
                      std::vector<Wanted>& made_dirs, std::vector<Wanted>& moves,
                      std::vector<Wanted>& files, std::vector<Wanted>& removed_after_moves)
    {
        for (auto* group : {&removed_dirs, &removed_after_moves})
            std::stable_sort(group->begin(), group->end(), [](const Wanted& a, const Wanted& b) {
                return depth_of(a.target) > depth_of(b.target);
            });
        std::stable_sort(files.begin(), files.end(), [](const Wanted& a, const Wanted& b) {
            return packs_before(a.new_name, b.new_name);
        });
        for (auto* group :
             {&deletes, &removed_dirs, &made_dirs, &moves, &files, &removed_after_moves})
            wanted_.insert(wanted_.end(), group->begin(), group->end());
    }

    // The old trees before the last, oldest first, as the options give them.
    std::vector<ScannedTree> scan_earlier_trees(const ScanRules& rules)
    {
        std::vector<ScannedTree> trees;
        for (const fs::path& dir : options_.earlier_old_dirs) {
            if (!fs::is_directory(dir)) {
                error(dir.string(), "is not a directory");
                continue;
            }
            trees.push_back(scan_tree(dir, rules));
            take_refusals(trees.back());
            remember_tree_names(trees.back(), "an old tree's");
            check_case_clashes(trees.back());
            plan_.summary.excluded += trees.back().excluded.size();
            plan_.summary.followed += trees.back().followed.size();
        }
        return trees;
    }

    struct OldTree {
        fs::path root;
        const TreeListing* items;
    };

    // Each name of any old tree, with its item in the latest tree that has it.
    static TreeListing union_of(const std::vector<OldTree>& trees)
    {
        TreeListing all;
        for (const OldTree& t : trees)
            for (const auto& [name, item] : *t.items)
                all.emplace(name, item);
        return all;
    }

    static bool in_every_tree(const std::vector<OldTree>& trees, const std::string& name,
                              bool directory)
    {
        return std::all_of(trees.begin(), trees.end(), [&](const OldTree& t) {
            return directory ? is_dir(*t.items, name) : is_file(*t.items, name);
        });
    }

    // A file of the new tree against every old version of it. A file no
    // old tree has goes as an add. Otherwise the update's own stream is for
    // the latest old version that differs from the new one, and each other
    // distinct one is an alternative, as is the lack of the file where some
    // old tree has none: an update, unlike an add, refuses a customised
    // copy. None when every old version is the new one: unchanged files
    // make no entry, and their names need not fit the installer.
    std::optional<Wanted> file_of_versions(const std::vector<OldTree>& trees,
                                           const std::string& name, const TreeItem& item)
    {
        Wanted w;
        w.new_name = name;
        w.new_file = options_.new_dir / name;
        w.item = item;
        w.label = name;
        w.kept = kept_for(name);
        w.missing_from_some = !in_every_tree(trees, name, false);
        bool in_some = std::any_of(trees.begin(), trees.end(),
                                   [&](const OldTree& t) { return is_file(*t.items, name); });
        if (w.missing_from_some && (w.kept || !in_some)) {
            w.type = ENTRY_ADD;
            if (w.kept)
                error(name, std::string("has a kept region but is not in ") +
                                (trees.size() == 1 ? "the old tree" : "every old tree"));
            return w;
        }
        std::vector<fs::path> versions;
        for (const OldTree& t : trees) {
            if (!is_file(*t.items, name))
                continue;
            fs::path file = t.root / name;
            bool known = std::any_of(versions.begin(), versions.end(),
                                     [&](const fs::path& v) { return same_contents(v, file); });
            if (!known && (w.kept || !same_contents(file, w.new_file)))
                versions.push_back(file);
        }
        if (versions.empty() && !w.missing_from_some)
            return std::nullopt;
        w.type = matches_any(options_.quiet_patterns, name) ? ENTRY_UPDATE_QUIET : ENTRY_UPDATE;
        w.target = name;
        // Where every old tree that has the file has the new version, that
        // is the entry's own old version, found up to date.
        w.old_file = versions.empty() ? w.new_file : versions.front();
        w.backup = backup_name(dos_name(name));
        w.may_become_add = w.type == ENTRY_UPDATE && !w.kept;
        w.send_whole = matches_any(options_.whole_patterns, name);
        if (w.kept) {
            // A kept region is given for one old version's offsets.
            w.old_file = trees.front().root / name;
            if (versions.size() > 1)
                warning(name, "has a kept region, so only the last old tree's version is "
                              "updated; a file of an earlier version is refused");
            return w;
        }
        if (!versions.empty())
            w.alternative_files.assign(versions.begin() + 1, versions.end());
        return w;
    }

    // Files only in the old tree paired with files only in the new tree
    // whose content they share, each pair an update entry from the old name
    // to the new. A pair only where no other entry of the trees works on
    // either name.
    std::vector<Wanted> find_moves(const TreeListing& olds, const TreeListing& news)
    {
        std::set<std::string> old_spellings = folded_names(olds),
                              new_spellings = folded_names(news);
        MoveSearch search;
        search.old_dir = options_.old_dir;
        search.new_dir = options_.new_dir;
        // The search may find an old file in a directory below, and the new
        // name then lies in that directory too, where the directories this
        // package makes are not.
        search.same_directory_only = options_.search_subdirs;
        for (const auto& [name, item] : olds)
            if (!item.directory && may_move(name, news, new_spellings))
                search.sources.push_back(name);
        for (const auto& [name, item] : news)
            if (!item.directory && may_move(name, olds, old_spellings) && may_move_to(name))
                search.destinations.push_back(name);
        std::vector<Wanted> moves;
        for (ChosenMove& m : choose_moves(search))
            moves.push_back(
                move_entry(m.old_name, m.new_name, news.at(m.new_name), std::move(m.delta)));
        return with_old_names_deleted(moves, olds);
    }

    // A rebuilt file under another name leaves the installed file where it
    // is, unless it moved to a backup name of its own; so the old name is
    // deleted right after its move. A move that refuses a customised file
    // has then stopped the run before anything changed (may_make_moves).
    std::vector<Wanted> with_old_names_deleted(const std::vector<Wanted>& moves,
                                               const TreeListing& olds)
    {
        std::vector<Wanted> entries;
        for (const Wanted& m : moves) {
            entries.push_back(m);
            if (m.backup.empty())
                entries.push_back(simple(ENTRY_DELETE, m.target, "", olds.at(m.target)));
        }
        return entries;
    }

    // Without a backup the old name goes by a delete entry after its move.
    // Unless every file is checked first, that delete would take a
    // customised file the move refused, and leave no new file for it
    // either: such files go as a delete and an add, which at least adds.
    bool may_make_moves() const
    {
        return options_.moves && (options_.verify_first || !options_.backup_rule.empty());
    }

    static std::set<std::string> folded_names(const TreeListing& tree)
    {
        std::set<std::string> names;
        for (const auto& [name, item] : tree)
            names.insert(fold(name));
        return names;
    }

    // True when name, a file of one tree, stands in the other tree under no
    // spelling, and neither does any directory above it that is not in both:
    // then no delete, add or directory entry works on what a move reads or
    // writes, in whatever order they run. The installer's search finds no
    // hidden file.
    static bool may_move(const std::string& name, const TreeListing& other,
                         const std::set<std::string>& other_spellings)
    {
        if (base_of(name)[0] == '.' || other_spellings.count(fold(name)))
            return false;
        for (const std::string& dir : dirs_above(name))
            if (!is_dir(other, dir) && other_spellings.count(fold(dir)))
                return false;
        return true;
    }

    // A new file the publisher wants quiet, whole or with a kept region
    // goes as it asked: a quiet move of a customised file would leave the
    // new name missing without a word.
    bool may_move_to(const std::string& name)
    {
        return !kept_for(name) && !matches_any(options_.quiet_patterns, name) &&
               !matches_any(options_.whole_patterns, name);
    }

    // The installed file keeps its backup like any updated file's.
    Wanted move_entry(const std::string& old_name, const std::string& new_name,
                      const TreeItem& item, std::shared_ptr<const Bytes> delta)
    {
        Wanted w;
        w.type = ENTRY_UPDATE;
        w.target = old_name;
        w.new_name = new_name;
        w.old_file = options_.old_dir / old_name;
        w.new_file = options_.new_dir / new_name;
        w.item = item;
        w.label = old_name + " -> " + new_name;
        w.backup = backup_name(dos_name(old_name));
        w.moved = true;
        w.delta = std::move(delta);
        return w;
    }

    static bool same_contents(const fs::path& a, const fs::path& b)
    {
        std::error_code ec;
        if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
            return false;
        try {
            MappedFile ma(a), mb(b);
            return std::equal(ma.bytes().begin(), ma.bytes().end(), mb.bytes().begin());
        } catch (const std::exception&) {
            return false;  // the entry's own reading says what is wrong
        }
    }

    Wanted simple(uint8_t type, const std::string& target, const std::string& new_name,
                  const TreeItem& item)
    {
        Wanted w;
        w.type = type;
        w.target = target;
        w.new_name = new_name;
        w.item = item;
        w.label = target.empty() ? new_name : target;
        return w;
    }

    std::string backup_name(const std::string& target)
    {
        const std::string& rule = options_.backup_rule;
        if (rule.empty())
            return "";
        size_t slash = target.rfind('\\');
        std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        std::string name = target.substr(dir.size());
        size_t dot = name.rfind('.');
        std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        if (rule.find('{') == std::string::npos)
            return dir + stem + rule;
        std::string out;
        for (size_t i = 0; i < rule.size();) {
            auto take = [&](const char* key, const std::string& value) {
                size_t n = std::strlen(key);
                if (rule.compare(i, n, key) != 0)
                    return false;
                out += value;
                i += n;
                return true;
            };
            if (take("{dir}", dir) || take("{name}", name) || take("{stem}", stem) ||
                take("{ext}", ext))
                continue;
            out += rule[i++];
        }
        return out;
    }

    void add_hand_entries()
    {
        for (const HandEntry& h : options_.hand_entries) {
            Wanted w;
            w.type = h.type;
            w.target = h.target;
            w.new_name = h.new_name;
            w.backup = dos_name(h.backup);
            w.old_file = h.old_file;
            w.new_file = h.new_file;
            w.by_hand = true;
            w.label = h.where + ": " + (!h.new_name.empty() ? h.new_name : h.target);
            if (h.kept)
                w.kept = KeptRegion{h.kept->old_offset, h.kept->new_offset, h.kept->length};
            for (const fs::path& f : {w.old_file, w.new_file})
                if (!f.empty() && !fs::is_regular_file(f))
                    error(w.label, f.string() + " is not an ordinary file");
            if (!w.new_file.empty() && fs::is_regular_file(w.new_file)) {
                std::error_code ec;
                dos_time_of(modification_time(w.new_file), &w.item.dos_time, &w.item.dos_date);
                w.item.size = fs::file_size(w.new_file, ec);
            }
            wanted_.push_back(w);
        }
    }

    // A name as messages show it: a hand-named entry's with its place in
    // the manifest.
    static std::string shown(const Wanted& w, const std::string& name)
    {
        return w.by_hand ? w.label.substr(0, w.label.rfind(": ")) + ": " + name : name;
    }

    // Names the installer cannot carry out are refused; names MS-DOS cannot
    // hold are a warning, or refused for the MS-DOS installer. The MS-DOS
    // installer holds every name it uses in its 79-character search paths.
    void check_names()
    {
        bool dos = options_.stub == StubKind::dos;
        std::set<std::string> reported;
        std::set<std::string> new_names;
        for (const Wanted& w : wanted_)
            if (!w.new_name.empty())
                new_names.insert(fold(dos_name(w.new_name)));
        std::map<std::string, std::string> backups;
        for (const Wanted& w : wanted_) {
            bool searched = dos || is_update_entry(w.type) || w.type == ENTRY_ADD;
            bool names_directory = w.type == ENTRY_MAKE_DIR || w.type == ENTRY_REMOVE_DIR;
            check_name(w, w.target, names_directory, searched, dos, reported);
            if (w.new_name != w.target)
                check_name(w, w.new_name, names_directory, searched, dos, reported);
            if (!w.backup.empty())
                check_backup(w, dos, new_names, backups, reported);
        }
        if (wanted_.size() > ENTRY_COUNT_MAX)
            error("package", std::to_string(wanted_.size()) + " entries; a package holds at most " +
                                 std::to_string(ENTRY_COUNT_MAX));
    }

    void check_name(const Wanted& w, const std::string& name, bool names_directory, bool searched,
                    bool dos, std::set<std::string>& reported)
    {
        if (name.empty())
            return;
        std::string dos_form = dos_name(name);
        if (name.find('\\') != std::string::npos)
            error(shown(w, name),
                  "holds a backslash, which the installer reads as a directory separator");
        if (std::any_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20; }))
            error(shown(w, name), "holds a control character");
        if (dos_form.size() > NAME_FIELD_MAX)
            error(shown(w, name), "is " + std::to_string(dos_form.size()) +
                                      " characters long; the installer's "
                                      "names hold at most " +
                                      std::to_string(NAME_FIELD_MAX));
        else if (searched && dos_form.size() > SEARCH_PATH_MAX)
            error(shown(w, name), "is " + std::to_string(dos_form.size()) +
                                      " characters long; the installer "
                                      "searches for files in paths of at most " +
                                      std::to_string(SEARCH_PATH_MAX));
        check_parts(shown(w, name), name, names_directory, dos, reported);
    }

    // A backup takes the name of no file the publisher knows of: a user's
    // own file of that name, or one of the application's, would be replaced
    // by the old version without a word.
    void check_backup(const Wanted& w, bool dos, const std::set<std::string>& new_names,
                      std::map<std::string, std::string>& backups, std::set<std::string>& reported)
    {
        const std::string& backup = w.backup;
        std::string folded = fold(backup);
        if (backup.size() > SEARCH_PATH_MAX)
            error(w.label, "backup name " + backup + " is longer than " +
                               std::to_string(SEARCH_PATH_MAX) + " characters");
        auto in_tree = tree_names_.find(folded);
        if (in_tree != tree_names_.end())
            error(w.label, "backup name " + backup + " is " + in_tree->second +
                               ", which the backup would replace; choose another backup rule");
        else if (new_names.count(folded))
            error(w.label,
                  "backup name " + backup + " is also the name of a file of the new version");
        auto [it, fresh] = backups.emplace(folded, w.label);
        if (!fresh)
            error(w.label, "backup name " + backup + " is also the backup name of " + it->second);
        std::string relative = backup;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        check_parts(w.label + ": backup " + backup, relative, false, dos, reported);
    }

    // A hand-named entry that works on a name an entry of the trees works on
    // too runs after it, and may undo it; that is seldom meant.
    void check_hand_overlaps()
    {
        std::map<std::string, const Wanted*> from_trees;
        for (const Wanted& w : wanted_)
            if (!w.by_hand)
                for (const std::string* name : {&w.target, &w.new_name})
                    if (!name->empty())
                        from_trees.emplace(fold(dos_name(*name)), &w);
        for (const Wanted& w : wanted_) {
            if (!w.by_hand)
                continue;
            for (const std::string* name : {&w.target, &w.new_name}) {
                auto it = name->empty() ? from_trees.end() : from_trees.find(fold(dos_name(*name)));
                if (it == from_trees.end() || (name == &w.new_name && w.new_name == w.target))
                    continue;
                warning(w.label, "the trees already make " +
                                     std::string(type_word(it->second->type)) + " entry for " +
                                     it->second->label + "; this " + type_word(w.type) +
                                     " entry runs after it and works on the same name");
            }
        }
    }

    static const char* type_word(uint8_t type)
    {
        switch (type) {
        case ENTRY_UPDATE:
            return "an update";
        case ENTRY_UPDATE_QUIET:
            return "a quiet update";
        case ENTRY_ADD:
            return "an add";
        case ENTRY_DELETE:
            return "a delete";
        case ENTRY_MAKE_DIR:
            return "a make-dir";
        default:
            return "a remove-dir";
        }
    }

    // Each part of name ('/' between parts); shown is the name in messages.
    void check_parts(const std::string& shown_name, const std::string& name, bool names_directory,
                     bool dos, std::set<std::string>& reported)
    {
        std::vector<std::string> parts = parts_of(name);
        std::string prefix;
        for (size_t k = 0; k < parts.size(); k++) {
            prefix += (k ? "/" : "") + parts[k];
            bool directory = k + 1 < parts.size() || names_directory;
            if (!reported.insert(prefix + (directory ? "/" : "")).second)
                continue;
            const std::string& part = parts[k];
            std::string at = prefix == name       ? shown_name
                             : shown_name == name ? prefix
                                                  : shown_name + " (" + prefix + ")";
            if (part.empty() || part == "." || part == "..")
                error(shown_name, "has an empty, \".\" or \"..\" part");
            if (options_.search_subdirs && directory && part.size() > LISTED_NAME_MAX)
                error(
                    at,
                    "directory name is longer than " + std::to_string(LISTED_NAME_MAX) +
                        " characters; the subdirectory search lists names of at most that length, "
                        "so the files below it would not be found");
            if (options_.search_subdirs && directory && part[0] == '.')
                warning(at, "is a hidden directory, which the subdirectory search does not enter");
            if (!is_dos_name(part)) {
                if (dos)
                    error(at, "is not an MS-DOS 8.3 name, which the MS-DOS installer needs");
                else
                    warning(at, "is not an MS-DOS 8.3 name; MS-DOS cannot hold it");
            }
        }
    }

    void make_entries()
    {
        for (const Wanted& w : wanted_)
            if (is_update_entry(w.type) || w.type == ENTRY_ADD)
                progress_total_ += w.item.size;
        for (const Wanted& w : wanted_) {
            try {
                if (is_update_entry(w.type)) {
                    report_progress(progress_done_, w.label);
                    make_update(w);
                    progress_done_ += w.item.size;
                } else if (w.type == ENTRY_ADD) {
                    report_progress(progress_done_, w.label);
                    MappedFile data(w.new_file);
                    push_add(w, data.bytes(), std::nullopt);
                    progress_done_ += w.item.size;
                } else {
                    push_simple(w);
                }
            } catch (const std::exception& e) {
                error(w.label, e.what());
            }
        }
        report_progress(progress_total_, "");
        if (plan_.definition.entries.empty())
            warning("package", "has no entries: the installer would change nothing");
    }

    EntryRecord record_for(const Wanted& w, uint8_t type)
    {
        EntryRecord r = make_record(type, w.target.empty() ? "" : dos_name(w.target), w.backup,
                                    w.new_name.empty() ? "" : dos_name(w.new_name));
        r.file_time = w.item.dos_time;
        r.file_date = w.item.dos_date;
        return r;
    }

    void push_simple(const Wanted& w)
    {
        PackageEntry e;
        e.record = record_for(w, w.type);
        plan_.definition.entries.push_back(std::move(e));
        BuildSummary& s = plan_.summary;
        (w.type == ENTRY_DELETE     ? s.deleted
         : w.type == ENTRY_MAKE_DIR ? s.made_dirs
                                    : s.removed_dirs)++;
    }

    void push_add(const Wanted& w, Span data, std::optional<uint16_t> old_checksum)
    {
        if (data.size() > FILE_SIZE_MAX)
            throw std::runtime_error("is larger than 4 GiB - 1 bytes, the most an entry can say");
        PackageEntry e;
        e.record = record_for(w, ENTRY_ADD);
        e.record.new_size = (uint32_t)data.size();
        e.record.new_checksum = file_checksum(data);
        if (old_checksum)
            e.record.old_checksum = *old_checksum;
        // Read again from the file as the package is written, never copied.
        e.data_file = w.new_file;
        e.data_file_size = data.size();
        plan_.definition.entries.push_back(std::move(e));
        plan_.summary.bytes_in += data.size();
        if (old_checksum)
            plan_.summary.sent_whole++;
        else
            plan_.summary.added++;
    }

    void check_kept(const KeptRegion& k, Span old_bytes, Span new_bytes)
    {
        if (k.length == 0 || k.length > 0x7FFFFFFFu)
            throw std::runtime_error("kept region length must be 1 to 2147483647");
        if ((uint64_t)k.old_offset + k.length > old_bytes.size())
            throw std::runtime_error("kept region reaches past the end of the old version (" +
                                     std::to_string(old_bytes.size()) + " bytes)");
        if ((uint64_t)k.new_offset + k.length > new_bytes.size())
            throw std::runtime_error("kept region reaches past the end of the new version (" +
                                     std::to_string(new_bytes.size()) + " bytes)");
    }

    void make_update(const Wanted& w)
    {
        MappedFile old_map(w.old_file), new_map(w.new_file);
        Span old_bytes = old_map.bytes(), new_bytes = new_map.bytes();
        if (old_bytes.size() > FILE_SIZE_MAX || new_bytes.size() > FILE_SIZE_MAX)
            throw std::runtime_error("is larger than 4 GiB - 1 bytes, the most an entry can say");
        bool from_trees = !w.target.empty() && w.old_file == options_.old_dir / w.target;
        if (from_trees && !w.kept && old_bytes.size() == new_bytes.size() &&
            std::equal(old_bytes.begin(), old_bytes.end(), new_bytes.begin()))
            return;  // unchanged files make no entry
        KeptRegion kept = w.kept.value_or(KeptRegion{});
        if (w.kept)
            check_kept(kept, old_bytes, new_bytes);
        uint16_t old_checksum = file_checksum(old_bytes, kept.old_offset, kept.length);
        // The kept region's bytes count in neither checksum, so the new
        // version's checksum is that of the file the installer rebuilds.
        uint16_t new_checksum = file_checksum(new_bytes, kept.new_offset, kept.length);
        // An entry whose own old version is the new one is there for the
        // old version without the file; its own stream is never read.
        bool own_is_new = w.missing_from_some && w.old_file == w.new_file;
        // The installer takes a file whose checksum already gives the new
        // version for up to date, and leaves it as it is. Without a kept
        // region the three ways it can read the old file are one.
        bool collides = (old_checksum == new_checksum && !own_is_new) ||
                        (w.kept &&
                         (file_checksum(old_bytes, kept.new_offset, kept.length) == new_checksum ||
                          file_checksum(old_bytes) == file_checksum(new_bytes)));
        report_progress(progress_done_ + w.item.size / 4, w.label);
        bool hidden = base_of(w.target)[0] == '.' || base_of(w.new_name)[0] == '.';
        if (collides) {
            if (w.type != ENTRY_UPDATE || w.kept)
                throw std::runtime_error(
                    "old and new versions have the same checksum, so the installer "
                    "would take the old one for up to date; a quiet update or a kept "
                    "region cannot be sent another way");
            warning(w.label,
                    "old and new versions have the same checksum; the old file is deleted and "
                    "the new one added" +
                        std::string(w.backup.empty() ? "" : ", with no backup"));
            Wanted d = simple(ENTRY_DELETE, w.target, "", w.item);
            push_simple(d);
            push_add(w, new_bytes, old_checksum);
            return;
        }
        if (hidden) {
            if (!w.may_become_add)
                throw std::runtime_error(
                    "is a hidden file (its name begins with '.'), which the installer's "
                    "search does not find, so it cannot be updated quietly, keep a region "
                    "or be named by hand");
            warning(w.label,
                    "is a hidden file (its name begins with '.'), which the installer's search "
                    "does not find; it goes as an add entry, which replaces whatever file stands "
                    "under its name");
            push_add(w, new_bytes, old_checksum);
            return;
        }
        Bytes kept_target;
        if (w.kept)
            kept_target = rebuilt_file(old_bytes, new_bytes, kept);
        Span target = w.kept ? Span(kept_target) : new_bytes;
        bool whole = w.send_whole && !own_is_new;
        Bytes stream;
        if (!whole && !own_is_new) {
            stream = w.delta ? *w.delta : encode_delta(old_bytes, new_bytes, kept);
            whole = stream.size() >= target.size();
        }
        // A file sent whole is still an update entry, identified by the old
        // version's checksum like any other: a customised file is refused
        // rather than overwritten. Its stream inserts every byte and never
        // reads the installed file.
        if (whole)
            stream = write_delta_stream({}, target, {});
        report_progress(progress_done_ + w.item.size * 3 / 4, w.label);
        // Every stream is carried out against the old file before it is
        // packed, so no package fails its own checksum.
        if (!own_is_new) {
            Replay replay = verify_delta(old_bytes, stream, kept, target);
            if (!replay.ok || replay.checksum != new_checksum ||
                replay.stream_length != stream.size())
                throw std::logic_error(
                    "internal error: the delta stream does not rebuild the new version (" +
                    (replay.ok ? std::string("checksum or length differs") : replay.error) +
                    "); nothing was written");
        }
        PackageEntry e;
        e.record = record_for(w, w.type);
        e.record.old_checksum = old_checksum;
        e.record.new_checksum = new_checksum;
        e.record.old_size = (uint32_t)old_bytes.size();
        e.record.new_size = (uint32_t)target.size();
        e.record.kept_old_offset = kept.old_offset;
        e.record.kept_new_offset = kept.new_offset;
        e.record.kept_length = kept.length;
        e.data = std::move(stream);
        if (!w.alternative_files.empty() || w.missing_from_some) {
            e.extra_bytes = alternatives_item(w, e.record, new_bytes);
            e.extra_length = (int32_t)e.extra_bytes.size();
            plan_.definition.flags |= PKG_ENTRY_EXTRA;
        }
        plan_.summary.bytes_in += new_bytes.size();
        if (whole) {
            plan_.summary.sent_whole++;
        } else {
            plan_.summary.delta_bytes += e.data.size();
            (w.moved ? plan_.summary.moved : plan_.summary.updated)++;
        }
        plan_.definition.entries.push_back(std::move(e));
    }

    // The extra-data item of an update with other old versions: each with
    // its checksum, size and a stream of its own, replayed like the entry's
    // own before it is packed. A version the installer could not tell apart
    // from the entry's own, the new one or another alternative is left out,
    // and a file of it is refused as of neither version.
    Bytes alternatives_item(const Wanted& w, const EntryRecord& record, Span new_bytes)
    {
        struct Row {
            uint16_t checksum;
            uint32_t size;
            Bytes stream;
        };
        std::vector<Row> rows;
        // First, so that no number of other versions leaves it out.
        if (w.missing_from_some)
            rows.push_back({0, ABSENT_OLD_SIZE, alternative_stream(w, Span{}, new_bytes, record)});
        for (const fs::path& file : w.alternative_files) {
            MappedFile map(file);
            Span old_bytes = map.bytes();
            if (old_bytes.size() > FILE_SIZE_MAX)
                throw std::runtime_error(file.string() + " is larger than 4 GiB - 1 bytes");
            uint16_t checksum = file_checksum(old_bytes);
            uint32_t size = (uint32_t)old_bytes.size();
            if (checksum == record.new_checksum)
                throw std::runtime_error(
                    "the old version in " + file.string() +
                    " has the new version's checksum, so the installer would take it for up "
                    "to date; leave that tree out or change the file");
            bool ambiguous = checksum == record.old_checksum ||
                             std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
                                 return r.checksum == checksum && r.size == size;
                             });
            if (ambiguous) {
                warning(w.label, "the old version in " + file.string() +
                                     " has the checksum of another old version; a file of it "
                                     "is refused");
                continue;
            }
            if (size == ABSENT_OLD_SIZE) {
                warning(w.label, "the old version in " + file.string() +
                                     " is 4 GiB - 1 bytes long, the size that marks an old "
                                     "version without the file; a file of it is refused");
                continue;
            }
            if (rows.size() == ALTERNATIVES_MAX) {
                warning(w.label, "has more than " + std::to_string(ALTERNATIVES_MAX + 1) +
                                     " old versions; a file of " + file.string() +
                                     " and older is refused");
                break;
            }
            rows.push_back({checksum, size, alternative_stream(w, old_bytes, new_bytes, record)});
        }
        Bytes item(ALTERNATIVES_TAG, ALTERNATIVES_TAG + ALTERNATIVES_TAG_SIZE);
        auto put = [&](uint64_t value, int bytes) {
            for (int k = 0; k < bytes; k++)
                item.push_back((uint8_t)(value >> (8 * k)));
        };
        put(rows.size(), 2);
        for (const Row& r : rows) {
            put(r.checksum, 2);
            put(r.size, 4);
            put(r.stream.size(), 4);
        }
        for (const Row& r : rows)
            item.insert(item.end(), r.stream.begin(), r.stream.end());
        if (item.size() > 0x7FFFFFFFu)
            throw std::runtime_error("the old versions' streams take more than 2 GiB");
        plan_.summary.alternatives += rows.size();
        return item;
    }

    Bytes alternative_stream(const Wanted& w, Span old_bytes, Span new_bytes,
                             const EntryRecord& record)
    {
        Bytes stream;
        if (!w.send_whole)
            stream = encode_delta(old_bytes, new_bytes, KeptRegion{});
        if (w.send_whole || stream.size() >= new_bytes.size())
            stream = write_delta_stream({}, new_bytes, {});
        Replay replay = verify_delta(old_bytes, stream, KeptRegion{}, new_bytes);
        if (!replay.ok || replay.checksum != record.new_checksum ||
            replay.stream_length != stream.size())
            throw std::logic_error("internal error: an old version's delta stream does not "
                                   "rebuild the new version; nothing was written");
        plan_.summary.delta_bytes += stream.size();
        return stream;
    }

    void check_totals()
    {
        uint64_t content = sizeof(PackageHeader);
        for (const PackageEntry& e : plan_.definition.entries)
            content += sizeof(EntryRecord) + e.data_size() + EXTRA_LENGTH_SIZE +
                       e.extra_bytes.size();
        if (content > FILE_SIZE_MAX)
            error("package", "the content comes to " + std::to_string(content) +
                                 " bytes; its positions are 32-bit, so at most 4 GiB - 1");
        if (plan_.definition.entries.size() > ENTRY_COUNT_MAX)
            error("package", "more than " + std::to_string(ENTRY_COUNT_MAX) + " entries");
    }

    const BuildOptions& options_;
    const Progress& progress_;
    uint64_t progress_total_ = 0;  // bytes of the new versions of every update and add
    uint64_t progress_done_ = 0;   // of those, the bytes of the entries made
    std::vector<Wanted> wanted_;
    // The folded DOS name of every file and directory of both trees, with
    // where it stands, for messages.
    std::map<std::string, std::string> tree_names_;
    Plan plan_;
};

}  // namespace

Plan plan_package(const BuildOptions& options, const Progress& progress)
{
    return Planner(options, progress).run();
}

}  // namespace veyrand
