#include "pack/tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "base/dos_time.h"

namespace veyrand {

namespace fs = std::filesystem;

void dos_time_of(time_t t, uint16_t* time, uint16_t* date)
{
    struct tm local;
    // A moment beyond the C library's years lies beyond DOS's, on that side.
    CalendarTime calendar = {t < 0 ? DOS_FIRST_YEAR - 1 : DOS_LAST_YEAR + 1, 1, 1, 0, 0, 0};
    if (localtime_r(&t, &local) != nullptr)
        calendar = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
    pack_dos_time(calendar, time, date);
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
