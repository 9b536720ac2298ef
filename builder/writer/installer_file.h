// Writing an installer: the stub and the package behind it, written as the
// package is made through a file of its own beside the output, so that the
// package never sits in memory whole and a failed write leaves no half
// installer; and the plain reading and writing of whole files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "system/host_file.h"
#include "writer/package_writer.h"

namespace veyrand::writer {

Bytes read_file_bytes(const std::filesystem::path& path);
void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// An installer written beside out, under a name of this process's own
// that an interrupt never leaves behind, and put in place over out by one
// rename: out is never half written, and a failed or abandoned write
// leaves it as it was.
class PendingInstaller {
public:
    explicit PendingInstaller(const std::filesystem::path& out);
    ~PendingInstaller();  // removes the written file unless it was put in place
    PendingInstaller(const PendingInstaller&) = delete;
    PendingInstaller& operator=(const PendingInstaller&) = delete;

    // Write stub + package (or the package of definition as it is made,
    // see write_installer) to the file beside out; it is then executable.
    void write(const std::filesystem::path& stub, std::span<const uint8_t> package);
    uint64_t write(const std::filesystem::path& stub, const PackageDefinition& definition,
                   unsigned workers = 0);
    // The written file, until it is put in place.
    const std::filesystem::path& written() const { return part_; }
    void put_in_place();

private:
    friend void put_in_place_together(PendingInstaller&, PendingInstaller&);
    std::filesystem::path out_, part_;
    system::RemovedIfInterrupted watch_;
    bool placed_ = false;
};

// Puts both in place, or, where the second cannot go, puts back what the
// first replaced: an update and its rollback always match.
void put_in_place_together(PendingInstaller& first, PendingInstaller& second);

// Writes stub + package to out and makes it executable.
void write_installer(const std::filesystem::path& stub, std::span<const uint8_t> package,
                     const std::filesystem::path& out);
// Writes stub + the package of definition to out as it is made, the content
// block packed a segment at a time on up to `workers` threads (0: the
// encoder's choice; the bytes never depend on it), and makes it executable.
// Returns the package's size.
uint64_t write_installer(const std::filesystem::path& stub, const PackageDefinition& definition,
                         const std::filesystem::path& out, unsigned workers = 0);

}  // namespace veyrand::writer
