// The installer's check of its own package against the integrity record in
// front of the message block.
#include "package/integrity.h"

#include "base/text.h"

Crc32Table crc32_table;

// A copy that keeps this many of the tag's eight bytes is taken for a copy
// of ours that was damaged: bytes another program left in front of the
// package match that many by chance about once in 10^10.
const uint16_t DAMAGED_TAG_BYTES_MIN = 5;

// A copy whose own CRC holds is whole, even when its version is one this
// installer does not know: a later record, which reads as no record.
static bool looks_like_a_damaged_copy(const IntegrityRecord* copy)
{
    uint16_t kept = 0;
    for (uint16_t i = 0; i < INTEGRITY_TAG_SIZE; i++)
        if (copy->tag[i] == INTEGRITY_TAG[i])
            kept++;
    return kept >= DAMAGED_TAG_BYTES_MIN &&
           copy->record_crc != integrity_record_crc(&crc32_table, copy);
}

// What the area in front of the message block holds: a copy that holds
// (record set), copies of ours too damaged to hold, or no record at all.
enum AreaState : uint8_t { AREA_NO_RECORD, AREA_HOLDS, AREA_DAMAGED };

static AreaState read_area(const IntegrityRecord copies[INTEGRITY_COPIES],
                           const IntegrityRecord** record)
{
    *record = readable_integrity_record(&crc32_table, copies);
    if (*record != 0)
        return AREA_HOLDS;
    for (uint16_t i = 0; i < INTEGRITY_COPIES; i++)
        if (looks_like_a_damaged_copy(&copies[i]))
            return AREA_DAMAGED;
    return AREA_NO_RECORD;
}

// The verdict on a package of length bytes with that CRC. With both copies
// damaged, the package still holds when a copy's own length and CRC fields
// came through and match it; otherwise nothing vouches for it, and a
// package whose record was damaged may be damaged too.
static IntegrityVerdict verdict_on(const IntegrityRecord copies[INTEGRITY_COPIES],
                                   const IntegrityRecord* record, uint32_t length, uint32_t crc)
{
    for (uint16_t i = 0; i < INTEGRITY_COPIES; i++) {
        const IntegrityRecord* r = record != 0 ? record : &copies[i];
        if (r->package_length == length && r->package_crc == crc)
            return INTEGRITY_HOLDS;
    }
    return INTEGRITY_FAILS;
}

// The CRC of length bytes from the file's position, read through buffer.
// False when a read comes short.
static bool file_crc(DosHandle file, uint32_t length, uint8_t* buffer, uint16_t buffer_size,
                     uint32_t* crc)
{
    uint32_t c = CRC32_START;
    while (length > 0) {
        uint16_t count = length < buffer_size ? (uint16_t)length : buffer_size;
        if (read_handle(file, buffer, count) != count)
            return false;
        c = crc32_update(&crc32_table, c, buffer, count);
        length -= count;
    }
    *crc = crc32_final(c);
    return true;
}

static IntegrityVerdict read_and_compare(DosHandle file, uint32_t message_offset, uint8_t* buffer,
                                         uint16_t buffer_size)
{
    // A package at the very start of its file has no room for the record.
    if (message_offset < INTEGRITY_AREA_SIZE)
        return INTEGRITY_NO_RECORD;
    if (buffer_size == 0)
        return INTEGRITY_FAILS;
    build_crc32_table(&crc32_table);
    IntegrityRecord copies[INTEGRITY_COPIES];
    uint32_t area = message_offset - INTEGRITY_AREA_SIZE;
    if (seek_handle(file, area, SEEK_FROM_START) != area ||
        read_handle(file, copies, sizeof copies) != sizeof copies)
        return INTEGRITY_FAILS;
    const IntegrityRecord* record = 0;
    AreaState state = read_area(copies, &record);
    if (state == AREA_NO_RECORD)
        return INTEGRITY_NO_RECORD;
    uint32_t file_size = seek_handle(file, 0, SEEK_FROM_END);
    if (file_size < message_offset)
        return INTEGRITY_FAILS;
    uint32_t length = file_size - message_offset;
    if (state == AREA_HOLDS && length != record->package_length)
        return INTEGRITY_FAILS;
    uint32_t crc = 0;
    if (seek_handle(file, message_offset, SEEK_FROM_START) != message_offset ||
        !file_crc(file, length, buffer, buffer_size, &crc))
        return INTEGRITY_FAILS;
    return verdict_on(copies, record, length, crc);
}

IntegrityVerdict check_package_integrity(DosHandle file, uint32_t message_offset, uint8_t* buffer,
                                         uint16_t buffer_size)
{
    IntegrityVerdict verdict = read_and_compare(file, message_offset, buffer, buffer_size);
    seek_handle(file, message_offset, SEEK_FROM_START);
    return verdict;
}

IntegrityVerdict check_package_integrity_in_memory(const uint8_t* file, uint32_t file_size,
                                                   uint32_t message_offset)
{
    if (message_offset < INTEGRITY_AREA_SIZE || message_offset > file_size)
        return INTEGRITY_NO_RECORD;
    build_crc32_table(&crc32_table);
    IntegrityRecord copies[INTEGRITY_COPIES];
    copy_bytes(copies, file + message_offset - INTEGRITY_AREA_SIZE, sizeof copies);
    const IntegrityRecord* record = 0;
    if (read_area(copies, &record) == AREA_NO_RECORD)
        return INTEGRITY_NO_RECORD;
    uint32_t length = file_size - message_offset;
    uint32_t crc = crc32_final(
        crc32_update(&crc32_table, CRC32_START, file + message_offset, length));
    return verdict_on(copies, record, length, crc);
}
