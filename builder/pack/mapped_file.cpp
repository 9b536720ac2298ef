/*
 * Maps a whole file read-only with POSIX mmap and unmaps it on destruction; a failed step throws
 * with the path and the system's reason.
 */
#include "pack/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace veyrand {

MappedFile::MappedFile(const std::filesystem::path& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(path.string() + ": cannot be read: " + std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        int e = errno;
        close(fd);
        throw std::runtime_error(path.string() + ": cannot be examined: " + std::strerror(e));
    }
    size_ = (size_t)st.st_size;
    // mmap refuses a length of 0, so an empty file keeps data_ null.
    if (size_ > 0) {
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            int e = errno;
            close(fd);
            throw std::runtime_error(path.string() + ": cannot be read: " + std::strerror(e));
        }
        data_ = static_cast<const uint8_t*>(p);
    }
    // The mapping outlives the descriptor.
    close(fd);
}

MappedFile::~MappedFile()
{
    if (data_ != nullptr)
        munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace veyrand
