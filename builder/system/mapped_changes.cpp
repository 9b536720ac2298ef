// Which mapped files changed, and when: what the builder read of a file that
// changed while it was mapped need be no version the file ever had, while
// one that changed afterwards was read as one whole version.
#include "system/mapped_changes.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "system/mapped_file.h"

namespace veyrand::system {

namespace fs = std::filesystem;

namespace {

struct Record {
    std::mutex mutex;
    std::map<fs::path, FileSignature> first_seen;
    std::set<fs::path> changed_while_read;
};

Record& record()
{
    static Record r;
    return r;
}

}  // namespace

FileSignature signature_of(const fs::path& path)
{
    std::error_code size_error, time_error;
    FileSignature s;
    s.size = fs::file_size(path, size_error);
    s.written = fs::last_write_time(path, time_error);
    s.present = !size_error && !time_error;
    return s;
}

void note_mapped(const fs::path& path, const FileSignature& at_start)
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.first_seen.emplace(path, at_start);
}

void note_unmapped(const fs::path& path, bool changed)
{
    if (!changed)
        return;
    Record& r = record();
    std::lock_guard lock(r.mutex);
    r.changed_while_read.insert(path);
}

MappedFileChanges mapped_file_changes()
{
    Record& r = record();
    std::lock_guard lock(r.mutex);
    MappedFileChanges changes;
    changes.while_read.assign(r.changed_while_read.begin(), r.changed_while_read.end());
    for (const auto& [path, first] : r.first_seen)
        if (!r.changed_while_read.contains(path) && signature_of(path) != first)
            changes.since_read.push_back(path);
    return changes;
}

}  // namespace veyrand::system
