// Builds update packages: the message block, the content stream of header,
// entries and their data, each framed as a block, behind the integrity
// record that covers them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/integrity_record.h"
#include "format/packing.h"
#include "format/records.h"

namespace veyrand::writer {

using Bytes = std::vector<uint8_t>;

// The 35 texts of the standard message set; the notices and the spare
// texts, which the installer never prints, empty.
std::array<std::string, MESSAGE_COUNT> standard_messages();

struct PackageEntry {
    // Every field but data_end is written as given; data_end is computed
    // from the data unless data_end_override is set.
    EntryRecord record{};
    // The entry's data, unless data_file is set below.
    Bytes data;
    std::optional<uint32_t> data_end_override;
    // The extra-data item written when the package has PKG_ENTRY_EXTRA and
    // the entry's type carries one: its signed length, then extra_bytes.
    int32_t extra_length = 0;
    Bytes extra_bytes;
    // When set, the entry's data are the bytes of this file, read a window
    // at a time as the package is written, so that a large new file is never
    // held in memory. data_file_size is its size when the entry was made; a
    // file that has changed since is refused.
    std::filesystem::path data_file = {};
    uint64_t data_file_size = 0;

    uint64_t data_size() const { return data_file.empty() ? data.size() : data_file_size; }
};

enum class BlockPacking { stored, packed, smallest };

struct PackageDefinition {
    uint16_t flags = 0;
    uint8_t set_file_times = 0;
    std::string description;
    std::string password;  // plain text; scrambled when written
    std::array<std::string, MESSAGE_COUNT> messages = standard_messages();
    std::vector<PackageEntry> entries;
    std::optional<uint16_t> entry_count_override;
    BlockPacking message_packing = BlockPacking::smallest;
    BlockPacking content_packing = BlockPacking::smallest;
    // How the content block is packed when it is: METHOD_LH5, which every
    // installer reads, or METHOD_ZSTD, which only the host stubs read (the
    // packing trailer then ends the package), or METHOD_ZSTD_PREFIXED, whose
    // update streams the entries' data must give with their form bytes
    // (format/stream_form.h; the trailer then ends the package even where
    // the block is stored). The message block is lh5.
    uint32_t content_method = METHOD_LH5;
    // True: the content begins with the verification list, a copy of what
    // the verification pass reads of the entries (format/verify_list.h),
    // written as the first entry, before those above.
    bool verify_list = false;
    // False: the blocks alone, as a package from another writer stands,
    // which the installer walks before it trusts.
    bool integrity_record = true;
    // Bytes written between the stub and the integrity area, which the
    // installer never reads (the MS-DOS loader stops before them): the
    // record that names the update a rollback belongs to.
    Bytes before_package;
};

// Whether the verification list spares the verification pass real work:
// the pass comes first and a new file's bytes lie in its way, which it
// would decode only to pass over.
bool verify_list_pays(const PackageDefinition& definition);
// The verification list's bytes: the tag, the count, each update entry's
// listed copy.
Bytes verify_list_bytes(const PackageDefinition& definition);
// The records the content holds: the entries, and the list when there is one.
size_t content_entry_count(const PackageDefinition& definition);

// Sets a NUL-terminated text field; throws std::invalid_argument when the
// text does not fit with its NUL.
void set_field(char* field, size_t size, const std::string& text);
EntryRecord make_record(uint8_t type, const std::string& target, const std::string& backup,
                        const std::string& new_name);

Bytes build_message_content(const std::array<std::string, MESSAGE_COUNT>& messages);
// The content stream; computes every data_end and scrambles the password.
Bytes build_content_stream(const PackageDefinition& definition);
// BlockHeader, the stored or packed bytes (lh5, or zstd for METHOD_ZSTD and
// METHOD_ZSTD_PREFIXED), trailing_size.
Bytes frame_block(std::span<const uint8_t> content, BlockPacking packing,
                  uint32_t method = METHOD_LH5);
// The length of the content stream the definition makes.
uint64_t content_stream_size(const PackageDefinition& definition);
// The CRC-32 of the integrity record over bytes.
uint32_t package_crc(std::span<const uint8_t> bytes);
// The two copies of the integrity record for these blocks, the bytes that
// go right in front of them.
Bytes integrity_area(std::span<const uint8_t> blocks);
// What is appended to the stub: the integrity area (unless the definition
// leaves it out) and the blocks.
Bytes build_package(const PackageDefinition& definition);
// The package as it goes behind lead_size bytes of stub whose CRC register
// is lead: a package that starts with both copies of its own version 1
// record, whole, gets records of version 2 instead, which cover the stub
// too; any other comes back as it is.
Bytes seal_package(uint32_t lead, uint64_t lead_size, std::span<const uint8_t> package);

}  // namespace veyrand::writer
