// The record that makes an installer the rollback of an update: the update's
// file name and the length and CRC-32 of its package, written between the
// stub and the integrity area. The installer never reads it (the MS-DOS
// loader stops before it, and the integrity area stands where the
// installer looks); veyrand-pack reads it to say whose rollback it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veyrand::writer {

constexpr size_t ROLLBACK_TAG_SIZE = 8;
constexpr uint16_t ROLLBACK_VERSION = 1;
constexpr size_t ROLLBACK_NAME_SIZE = 80;

#pragma pack(push, 1)
struct RollbackRecord {
    char tag[ROLLBACK_TAG_SIZE];           // ROLLBACK_TAG
    uint16_t version;                      // ROLLBACK_VERSION; another value reads as no record
    uint16_t reserved;                     // 0
    uint32_t update_package_length;        // the update's bytes from its message block to its end
    uint32_t update_package_crc;           // CRC-32 of those bytes, as its integrity record has it
    char update_name[ROLLBACK_NAME_SIZE];  // the update's file name, NUL-terminated
    uint32_t record_crc;                   // CRC-32 of the record's bytes before this field
};
#pragma pack(pop)

static_assert(sizeof(RollbackRecord) == 104, "RollbackRecord is 104 bytes");
static_assert(offsetof(RollbackRecord, update_name) == 20, "update_name at 20");

// "VEYRBACK": the record's first bytes.
inline constexpr char ROLLBACK_TAG[ROLLBACK_TAG_SIZE] = {'V', 'E', 'Y', 'R', 'B', 'A', 'C', 'K'};

// The update a rollback turns back, as its record names it.
struct RollbackOf {
    std::string update_name;
    uint32_t package_length = 0;
    uint32_t package_crc = 0;
};

// The record's bytes; a name longer than the field holds is cut.
std::vector<uint8_t> rollback_record(const RollbackOf& update);

// The record that stands right in front of the integrity area of an
// installer whose message block starts at message_offset; none when the
// bytes there are not a whole record (every installer that is no rollback).
std::optional<RollbackOf> read_rollback_record(std::span<const uint8_t> installer,
                                               uint32_t message_offset);

}  // namespace veyrand::writer
