/*
 * Turns a RollbackOf into the bytes of a RollbackRecord and finds that record again in a finished
 * installer; both directions share one CRC helper, so what the writer seals is what the reader
 * checks.
 */
#include "writer/rollback_record.h"

#include <algorithm>
#include <cstring>

#include "format/integrity_record.h"
#include "writer/package_writer.h"

namespace veyrand::writer {

namespace {

uint32_t crc_of_fields(const RollbackRecord& record)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    // The CRC covers the first 100 of the 104 bytes, so record_crc never counts itself.
    return package_crc({bytes, offsetof(RollbackRecord, record_crc)});
}

}  // namespace

std::vector<uint8_t> rollback_record(const RollbackOf& update)
{
    // Zeroing gives reserved its 0 and the name its NUL and padding, all of which the CRC covers.
    RollbackRecord record{};
    std::memcpy(record.tag, ROLLBACK_TAG, ROLLBACK_TAG_SIZE);
    record.version = ROLLBACK_VERSION;
    record.update_package_length = update.package_length;
    record.update_package_crc = update.package_crc;
    // At most 79 bytes are copied: a 100-byte name keeps its first 79, and byte 80 stays NUL.
    std::memcpy(record.update_name, update.update_name.data(),
                std::min(update.update_name.size(), ROLLBACK_NAME_SIZE - 1));
    // Has to come last, since a field set afterwards would no longer match the CRC.
    record.record_crc = crc_of_fields(record);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

std::optional<RollbackOf> read_rollback_record(std::span<const uint8_t> installer,
                                               uint32_t message_offset)
{
    constexpr size_t BEHIND = INTEGRITY_AREA_SIZE + sizeof(RollbackRecord);
    // These bounds keep the subtraction below from wrapping and the copy inside the installer.
    if (message_offset > installer.size() || message_offset < BEHIND)
        return std::nullopt;
    RollbackRecord record;
    std::memcpy(&record, installer.data() + message_offset - BEHIND, sizeof record);
    if (std::memcmp(record.tag, ROLLBACK_TAG, ROLLBACK_TAG_SIZE) != 0 ||
        record.version != ROLLBACK_VERSION || record.record_crc != crc_of_fields(record))
        return std::nullopt;
    RollbackOf update;
    // strnlen stops at the field's end even if no NUL is there.
    update.update_name = std::string(record.update_name,
                                     strnlen(record.update_name, ROLLBACK_NAME_SIZE));
    update.package_length = record.update_package_length;
    update.package_crc = record.update_package_crc;
    return update;
}

}  // namespace veyrand::writer
