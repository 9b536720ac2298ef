// Reading an installer's package back from its bytes in memory with the
// installer's own package reader: its messages, header and entries as the
// installer finds them, and what the builder's commands tell of them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/alternatives.h"
#include "format/packing.h"
#include "format/records.h"
#include "inputs/stub_list.h"
#include "package/integrity_check.h"
#include "writer/rollback_record.h"

namespace veyrand::inspect {

struct ListedEntry {
    EntryRecord record{};
    uint32_t position = 0;   // content position of the record
    uint32_t data_size = 0;  // data_end - end of the record
    bool has_extra = false;
    int32_t extra_length = 0;
    // Other old versions an update entry's extra-data item carries, as the
    // installer reads them.
    std::vector<AlternativeVersion> alternatives;
};

struct PackageView {
    uint32_t file_size = 0;
    uint32_t message_offset = 0;  // where the message block starts in the file
    uint32_t content_offset = 0;
    uint32_t content_packed = 0;  // packed_size of the content block
    uint32_t content_size = 0;    // its decoded length
    // How the content block is packed: METHOD_LH5 (or stored, when
    // content_packed_by is false) or METHOD_ZSTD or METHOD_ZSTD_PREFIXED
    // with a window of 2^content_window_log bytes.
    uint32_t content_method = METHOD_LH5;
    bool content_packed_by = false;
    // Of a package whose update streams begin with their form byte
    // (METHOD_ZSTD_PREFIXED): how many streams, the entries' own and their
    // other old versions', are delta streams and how many prefix frames.
    uint32_t delta_streams = 0;
    uint32_t prefix_frames = 0;
    uint8_t content_window_log = 0;
    IntegrityVerdict integrity = INTEGRITY_NO_RECORD;  // a package that fails is not read
    std::array<std::string, MESSAGE_COUNT> messages;
    PackageHeader header{};  // password field cleared: never shown
    bool has_password = false;
    // The stub the installer begins with; nullptr for a program that is
    // none of this tool's stubs.
    const inputs::Stub* stub = nullptr;
    // The installer is the MS-DOS stub (its names are code page 437) rather
    // than the host's (its names are the host's bytes, UTF-8).
    bool msdos_stub = false;
    // The installer is the Windows stub (its names are UTF-8, as the host's).
    bool windows_stub = false;
    // It carries a signature (a certificate table), which its package check
    // leaves out, as it does the two header fields signing rewrites.
    bool signed_program = false;
    // The entries of the update; a verification list in front of them is
    // the builder's copy for the installer, not one of them.
    std::vector<ListedEntry> entries;
    uint32_t verify_list_size = 0;  // the list's bytes; 0 when there is none
    // The update this installer is the rollback of, when it is one.
    std::optional<writer::RollbackOf> rollback_of;
};

// Throws std::runtime_error saying what is wrong when path holds no
// package the installer could read.
PackageView read_package(const std::filesystem::path& path);

// An MS-DOS executable begins with the MZ signature; the host stub does not,
// and a Windows program's MZ header leads on to a PE header.
bool is_msdos_program(std::span<const uint8_t> bytes);
bool is_msdos_program(const std::filesystem::path& path);
bool is_windows_program(std::span<const uint8_t> bytes);
bool is_windows_program(const std::filesystem::path& path);
// An installer's bytes as its package check reads them: a Windows program
// without its certificate table, the signing fields zero. Other programs'
// bytes are as they are.
std::vector<uint8_t> unsigned_bytes(std::span<const uint8_t> bytes);
// The text of a name or text field, which need not hold its NUL.
std::string field_text(const char* field, size_t size);
// Code page 437 bytes, the installer's character set, in UTF-8.
std::string cp437_text(const std::string& cp437);
// A name of the package in UTF-8, as the installer that carries it writes
// it: code page 437 under the MS-DOS stub, the bytes as they are under the
// host stub.
std::string name_utf8(const PackageView& view, const std::string& name);
// The same name as the builder prints it, its control characters escaped.
std::string name_text(const PackageView& view, const std::string& name);

// True for an update entry that rebuilds the installed file under another
// name: a file that moved or was renamed, found under its old name.
bool is_move(const EntryRecord& record);
// True for an update entry whose new name differs from the installed one
// only in letter case: the same file to the installer, updated in place.
bool is_case_rename(const EntryRecord& record);

}  // namespace veyrand::inspect
