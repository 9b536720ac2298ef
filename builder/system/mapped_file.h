// A file's bytes mapped read-only, so trees of large files are compared and
// encoded without holding copies of them, and with only a bounded part of
// them resident at any time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace veyrand {

class MappedFile {
public:
    // Throws std::runtime_error naming the file when it cannot be read.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool watched_ = false;  // large enough for its pages to be dropped while in use
};

}  // namespace veyrand
