// A file's bytes mapped read-only, so trees of large files are compared and
// encoded without holding copies of them, and with only a bounded part of
// them resident at any time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "system/mapped_changes.h"

namespace veyrand::system {

// A mapping shows a file's bytes as they are at each moment: a file that
// changes while mapped may be read as a mixture of its versions, and where
// it grows shorter under the mapping the bytes past its new end read as
// zeros (which, on a POSIX system, would otherwise end the process with a
// bus error). A result made of mapped files is sound only when none of
// them changed while mapped.
class MappedFile {
public:
    // Throws std::runtime_error naming the file when it cannot be read.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    std::filesystem::path path_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool watched_ = false;  // large enough for its pages to be dropped while in use
    int guard_ = -1;        // the slot that notes the file growing shorter under the mapping
    // The open file, where the system tells its changes by it.
    intptr_t handle_ = -1;
    uint64_t opened_size_ = 0;
    int64_t opened_time_ = 0;  // of its last change, in nanoseconds
};

// The files this process mapped that no longer stand as they did: those
// that changed while mapped (grew shorter, or were written), and those
// that changed only since.
struct MappedFileChanges {
    std::vector<std::filesystem::path> while_read, since_read;
};
MappedFileChanges mapped_file_changes();

}  // namespace veyrand::system
