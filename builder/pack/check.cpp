#include "pack/check.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "pack/examine.h"
#include "update/locate.h"

namespace veyrand {

namespace fs = std::filesystem;

namespace {

const char* status_word(FileStatus status)
{
    switch (status) {
    case STATUS_OLD_VERSION:
        return "old";
    case STATUS_UP_TO_DATE:
        return "new";
    case STATUS_WRONG_VERSION:
        return "neither";
    default:
        return "missing";
    }
}

std::string field(const char* f) { return std::string(f, strnlen(f, NAME_SIZE)); }

// The installer's search works from the current directory; the caller's is
// given back however the check ends.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : saved_(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~WorkingDirectory()
    {
        std::error_code ec;
        fs::current_path(saved_, ec);
    }

private:
    fs::path saved_;
};

}  // namespace

CheckReport check_installed(const fs::path& installer_path, const fs::path& dir)
{
    PackageView view = read_package(installer_path);
    CheckReport report;
    WorkingDirectory here(dir);
    for (const ListedEntry& e : view.entries) {
        uint8_t type = e.record.type;
        if (!is_update_entry(type) && type != ENTRY_ADD)
            continue;
        EntryRecord record = e.record;
        const char* searched = type == ENTRY_ADD ? e.record.new_name : e.record.target_name;
        std::string name = field(searched);
        FileStatus status = locate_file(record, view.header.flags, "",
                                        type == ENTRY_ADD ? record.new_name : record.target_name);
        std::string found = field(type == ENTRY_ADD ? record.new_name : record.target_name);
        std::string line = std::string(status_word(status)) + "\t" + entry_type_name(type) + "\t" +
                           name;
        if ((status == STATUS_OLD_VERSION || status == STATUS_UP_TO_DATE) && found != name)
            line += "\t(found as " + found + ")";
        // A moved file is looked for under its old name, where the old
        // version stands until the update has rebuilt it under the new one.
        if (is_move(e.record))
            line += "\t(moves to " + field(e.record.new_name) +
                    (status == STATUS_OLD_VERSION ? ": found under its old name, as expected)"
                                                  : ")");
        bool fails = is_update_entry(type) &&
                     (status == STATUS_NOT_FOUND ||
                      (status == STATUS_WRONG_VERSION && type == ENTRY_UPDATE));
        if (fails) {
            report.all_usable = false;
            line += "\t(the update would fail)";
        }
        report.text += line + "\n";
    }
    return report;
}

}  // namespace veyrand
