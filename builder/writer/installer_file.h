// Writing an installer: the stub and the package behind it, written as the
// package is made through a file of its own beside the output, so that the
// package never sits in memory whole and a failed write leaves no half
// installer; and the plain reading and writing of whole files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "writer/package_writer.h"

namespace veyrand {

Bytes read_file_bytes(const std::filesystem::path& path);
void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// Writes stub + package to out and makes it executable.
void write_installer(const std::filesystem::path& stub, std::span<const uint8_t> package,
                     const std::filesystem::path& out);
// Writes stub + the package of definition to out as it is made, the content
// block packed a segment at a time on up to `workers` threads (0: the
// encoder's choice; the bytes never depend on it), and makes it executable.
// Returns the package's size.
uint64_t write_installer(const std::filesystem::path& stub, const PackageDefinition& definition,
                         const std::filesystem::path& out, unsigned workers = 0);

}  // namespace veyrand
