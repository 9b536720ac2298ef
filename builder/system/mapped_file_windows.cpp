// Mapping files read-only on Windows. The system trims a process's working
// set of mapped file pages by itself as memory is wanted, so no watcher
// bounds them here: they are clean copies of the file either way.
#include "system/mapped_file.h"

#include <windows.h>

#include <stdexcept>

namespace veyrand::system {
namespace {

std::runtime_error failure(const std::filesystem::path& path, const char* what)
{
    return std::runtime_error(path.string() + ": " + what + " (Windows error " +
                              std::to_string(GetLastError()) + ")");
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) : path_(path)
{
    // Opened without sharing its writing, the file cannot change while
    // mapped: its changes are those made since.
    FileSignature at_start = signature_of(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw failure(path, "cannot be read");
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        throw failure(path, "cannot be examined");
    }
    size_ = size_t(size.QuadPart);
    // A mapping of no bytes cannot be made; an empty file needs none.
    if (size_ > 0) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (view == nullptr) {
            std::runtime_error error = failure(path, "cannot be read");
            if (mapping != nullptr)
                CloseHandle(mapping);
            CloseHandle(file);
            throw error;
        }
        // The view keeps the mapping and the file open until it is unmapped.
        CloseHandle(mapping);
        data_ = static_cast<const uint8_t*>(view);
    }
    CloseHandle(file);
    note_mapped(path, at_start);
}

MappedFile::~MappedFile()
{
    if (data_ != nullptr)
        UnmapViewOfFile(data_);
    note_unmapped(path_, false);
}

}  // namespace veyrand::system
