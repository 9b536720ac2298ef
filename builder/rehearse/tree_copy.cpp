/*
 * Copies a tree in two passes: the walk creates each entry, parents before their contents, and a
 * list of the directories met then drives a second pass that sets their times and permissions.
 * Failures in the walk throw and leave a partial copy, while those in the second pass are ignored.
 */
#include "rehearse/tree_copy.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "names/shown_name.h"

namespace veyrand::rehearse {

namespace fs = std::filesystem;

void copy_tree(const fs::path& from, const fs::path& to, const std::function<void()>& before_each)
{
    fs::create_directories(to);
    std::vector<std::pair<fs::path, fs::path>> directories = {{from, to}};
    for (auto it = fs::recursive_directory_iterator(from); it != fs::end(it); ++it) {
        before_each();
        fs::path source = it->path(), copy = to / source.lexically_relative(from);
        fs::file_status status = it->symlink_status();
        // The status is the link's own, so a link to a directory is copied as a link and not
        // entered.
        if (fs::is_symlink(status)) {
            fs::copy_symlink(source, copy);
        } else if (fs::is_directory(status)) {
            fs::create_directory(copy);
            directories.emplace_back(source, copy);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(source, copy);
            fs::permissions(copy, status.permissions());
            fs::last_write_time(copy, fs::last_write_time(source));
        } else {
            std::cout << "(not copied: " +
                             names::shown_name(source.lexically_relative(from).generic_string()) +
                             " is a special file)\n"
                      << std::flush;
        }
    }
    // No installer reads a directory's time, and Windows sets none through
    // the C runtime: a directory keeps what the system lets it keep.
    std::error_code ec;
    // Parents precede children in the list, so going backwards finishes "a/b" before "a", whose
    // final permissions might bar the way to "a/b".
    for (auto d = directories.rbegin(); d != directories.rend(); ++d) {
        if (fs::file_time_type when = fs::last_write_time(d->first, ec); !ec)
            fs::last_write_time(d->second, when, ec);
        if (fs::file_status status = fs::status(d->first, ec); !ec)
            fs::permissions(d->second, status.permissions(), ec);
    }
}

}  // namespace veyrand::rehearse
