// The record both systems' mappings keep of the files they map: each file's
// size and time when first mapped, and the files that changed while mapped.
#pragma once

#include <cstdint>
#include <filesystem>

namespace veyrand::system {

// A file as it stands: its size and the time of its last change; a file
// that cannot be examined has none.
struct FileSignature {
    bool present = false;
    uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    bool operator==(const FileSignature&) const = default;
};

FileSignature signature_of(const std::filesystem::path& path);

// A mapping of path begins, path standing as at_start just before it was
// opened; the first one of each path is what later changes are told by.
void note_mapped(const std::filesystem::path& path, const FileSignature& at_start);

// The mapping of path has ended; changed when the file it showed changed
// under it (was written, or grew shorter). A file renamed over path while
// mapped leaves the mapping as it was: that is a change since.
void note_unmapped(const std::filesystem::path& path, bool changed);

}  // namespace veyrand::system
