/*
 * Walks a directory tree depth first and sorts what it meets into the lists of a ScannedTree.
 * scan_tree starts a Scanner at the root; its directory and one then call each other, one level
 * deeper for every directory found. All levels write into the same ScannedTree, and a stack of the
 * directories being listed stops links that lead back up. Problems are recorded under the entry's
 * relative name and the walk goes on with the next entry. The small functions beside it look names
 * up in a finished listing.
 */
#include "inputs/tree.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "base/dos_time.h"

namespace veyrand::inputs {

namespace fs = std::filesystem;

// Only the separators change, so the length stays the same: "data/maps/a.dat" gives
// "data\maps\a.dat".
std::string dos_name(const std::string& relative)
{
    std::string name = relative;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// A name that is not listed is neither directory nor file, so a false here does not mean is_file
// is true.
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

std::optional<std::string> directory_problem(const fs::path& dir)
{
    std::error_code ec;
    // status follows links, so a link to a directory passes as one. With the error_code a missing
    // path comes back as a status instead of an exception.
    fs::file_status status = fs::status(dir, ec);
    if (fs::is_directory(status))
        return std::nullopt;
    return fs::exists(status) ? "is not a directory" : "does not exist";
}

namespace {

// Whether when falls in the years a DOS date holds, in local time as the
// installer's dates are.
bool within_dos_years(time_t when)
{
    const struct tm* local = std::localtime(&when);  // the scan runs on one thread
    if (local == nullptr)
        return false;
    int year = local->tm_year + 1900;
    return year >= DOS_FIRST_YEAR && year <= DOS_LAST_YEAR;
}

// Holds references to the caller's root, rules and tree, so it must not outlive them; scan_tree
// uses it as a temporary.
class Scanner {
public:
    Scanner(const fs::path& root, const ScanRules& rules, ScannedTree& tree)
        : root_(root), rules_(rules), tree_(tree)
    {
    }

    void directory(const fs::path& dir)
    {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            refuse(dir, "cannot be read: " + ec.message());
            return;
        }
        // Stored in canonical form, since a link may reach the same directory by another spelling.
        // It must be pushed before the entries are visited and popped after them.
        entered_.push_back(fs::weakly_canonical(dir, ec));
        // The iterator promises no order. The items map sorts itself, but the other lists keep the
        // order met.
        for (const fs::directory_entry& entry : it)
            one(entry);
        entered_.pop_back();
    }

private:
    // Lexically: a link must be named as it stands, not as what it points to.
    std::string name_of(const fs::path& path) const
    {
        return path.lexically_relative(root_).generic_string();
    }

    void refuse(const fs::path& path, const std::string& what, bool link = false)
    {
        tree_.refused.push_back({name_of(path), what, link});
    }

    void one(const fs::directory_entry& entry)
    {
        std::string name = name_of(entry.path());
        // Tested first, so an excluded link or special file is never refused, and an excluded
        // directory is never entered.
        if (rules_.excluded && rules_.excluded(name)) {
            tree_.excluded.push_back(name);
            return;
        }
        std::error_code ec;
        fs::file_status status = entry.symlink_status(ec);
        if (ec) {
            refuse(entry.path(), "cannot be examined: " + ec.message());
            return;
        }
        if (fs::is_symlink(status)) {
            if (!rules_.follow_symlinks) {
                refuse(entry.path(), "is a symbolic link", true);
                return;
            }
            status = entry.status(ec);
            // Must come before the general test below, which would call a loop a link to nothing.
            if (ec == std::errc::too_many_symbolic_link_levels) {
                refuse(entry.path(),
                       "is a symbolic link in a loop of links, which leads to no file");
                return;
            }
            if (ec || !fs::exists(status)) {
                refuse(entry.path(), "is a symbolic link to nothing");
                return;
            }
            // Only directories still being listed count. With app/data/up pointing to app, the
            // stack holds app and app/data, so the link is refused; two links to one directory
            // elsewhere are both listed.
            if (fs::is_directory(status) && std::count(entered_.begin(), entered_.end(),
                                                       fs::weakly_canonical(entry.path(), ec))) {
                refuse(entry.path(),
                       "is a symbolic link to a directory that holds it, which would never end");
                return;
            }
            tree_.followed.push_back(name);
        }
        TreeItem item;
        time_t when = system::modification_time(entry.path());
        dos_time_of(when, &item.dos_time, &item.dos_date);
        if (!fs::is_directory(status) && !within_dos_years(when))
            tree_.undatable.push_back(name);
        if (fs::is_directory(status)) {
            item.directory = true;
            // Listed before its contents are read, so a directory that cannot be opened stands in
            // both items and refused.
            tree_.items[name] = item;
            directory(entry.path());
        } else if (fs::is_regular_file(status)) {
            if (!system::readable(entry.path())) {
                refuse(entry.path(), "cannot be read (permission denied)");
                return;
            }
            item.size = fs::file_size(entry.path(), ec);
            tree_.items[name] = item;
        } else {
            refuse(entry.path(),
                   "is a special file (device, socket or pipe); the installer can only carry "
                   "ordinary files");
        }
    }

    const fs::path& root_;
    const ScanRules& rules_;
    ScannedTree& tree_;
    std::vector<fs::path> entered_;  // the directories being listed, outermost first
};

}  // namespace

ScannedTree scan_tree(const fs::path& root, const ScanRules& rules)
{
    ScannedTree tree;
    tree.root = root;
    Scanner(root, rules, tree).directory(root);
    return tree;
}

}  // namespace veyrand::inputs
