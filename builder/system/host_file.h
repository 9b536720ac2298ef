// A file of the system the builder runs on, as the package writer uses one:
// an input read from start to end, or the installer being made, written and
// read back by offset. Failures leave their errno value in errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace veyrand::system {

class HostFile {
public:
    // create: read and written, made empty (or new, for everyone to read
    // and write as the umask allows).
    enum class Mode { read, create };

    HostFile() = default;
    ~HostFile();  // closes it, if open
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    bool open(const std::filesystem::path& path, Mode mode);
    // The bytes read or written; 0 at the end of the file; -1 on failure.
    long long read(void* buffer, size_t count);
    long long read_at(void* buffer, size_t count, uint64_t offset);
    long long write_at(const void* buffer, size_t count, uint64_t offset);
    bool resize(uint64_t size);
    // False when the file's last writes failed as it closed.
    bool close();

private:
    intptr_t handle_ = -1;
};

// Moves from over to, replacing what stands there in one step.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// This process's number, which tells its temporary files from another's.
unsigned long process_number();

// While one lives, its file is removed if an interrupt, a termination or a
// hang-up ends the process: the temporary files written beside the outputs
// never outlive a build cut short. At most a few are watched at once; a
// file beyond them stays unwatched.
class RemovedIfInterrupted {
public:
    explicit RemovedIfInterrupted(const std::filesystem::path& file);
    ~RemovedIfInterrupted();
    RemovedIfInterrupted(const RemovedIfInterrupted&) = delete;
    RemovedIfInterrupted& operator=(const RemovedIfInterrupted&) = delete;

private:
    int slot_ = -1;
};

}  // namespace veyrand::system
