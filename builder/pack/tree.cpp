#include "pack/tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace veyrand {

namespace fs = std::filesystem;

void dos_time_of(time_t t, uint16_t* time, uint16_t* date)
{
    struct tm local {};
    localtime_r(&t, &local);
    int year = local.tm_year + 1900;
    if (year < 1980) {
        *time = 0;
        *date = (uint16_t)((0 << 9) | (1 << 5) | 1);
        return;
    }
    if (year > 2107) {
        *time = (uint16_t)((23 << 11) | (59 << 5) | 29);
        *date = (uint16_t)((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    *date = (uint16_t)(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

std::string dos_name(const std::string& relative)
{
    std::string name = relative;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

time_t modification_time(const fs::path& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mtime;
}

namespace {

void scan_directory(const fs::path& root, const fs::path& dir, ScannedTree& tree)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        tree.refused.push_back({dir.lexically_relative(root).generic_string(),
                                "cannot be read: " + ec.message()});
        return;
    }
    for (const fs::directory_entry& entry : it) {
        // Lexically: a link must be named as it stands, not as what it points to.
        std::string name = entry.path().lexically_relative(root).generic_string();
        fs::file_status status = entry.symlink_status(ec);
        if (ec) {
            tree.refused.push_back({name, "cannot be examined: " + ec.message()});
            continue;
        }
        if (fs::is_symlink(status)) {
            tree.refused.push_back({name, "is a symbolic link; the installer can only carry "
                                          "ordinary files and directories"});
            continue;
        }
        TreeItem item;
        dos_time_of(modification_time(entry.path()), &item.dos_time, &item.dos_date);
        if (fs::is_directory(status)) {
            item.directory = true;
            tree.items[name] = item;
            scan_directory(root, entry.path(), tree);
        } else if (fs::is_regular_file(status)) {
            if (access(entry.path().c_str(), R_OK) != 0) {
                tree.refused.push_back({name, "cannot be read (permission denied)"});
                continue;
            }
            item.size = entry.file_size(ec);
            tree.items[name] = item;
        } else {
            tree.refused.push_back({name, "is a special file (device, socket or pipe); the "
                                          "installer can only carry ordinary files"});
        }
    }
}

}  // namespace

ScannedTree scan_tree(const fs::path& root)
{
    ScannedTree tree;
    tree.root = root;
    scan_directory(root, root, tree);
    return tree;
}

}  // namespace veyrand
