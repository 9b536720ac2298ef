// The installer's check of its own package against the integrity record in
// front of the message block.
#include "package/integrity.h"

Crc32Table crc32_table;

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

static IntegrityVerdict read_and_compare(DosHandle file, uint32_t message_offset,
                                         uint8_t* buffer, uint16_t buffer_size)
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
    const IntegrityRecord* record = readable_integrity_record(&crc32_table, copies);
    if (record == 0)
        return INTEGRITY_NO_RECORD;
    uint32_t file_size = seek_handle(file, 0, SEEK_FROM_END);
    if (file_size < message_offset || file_size - message_offset != record->package_length)
        return INTEGRITY_FAILS;
    uint32_t crc = 0;
    if (seek_handle(file, message_offset, SEEK_FROM_START) != message_offset ||
        !file_crc(file, record->package_length, buffer, buffer_size, &crc))
        return INTEGRITY_FAILS;
    return crc == record->package_crc ? INTEGRITY_HOLDS : INTEGRITY_FAILS;
}

IntegrityVerdict check_package_integrity(DosHandle file, uint32_t message_offset,
                                         uint8_t* buffer, uint16_t buffer_size)
{
    IntegrityVerdict verdict = read_and_compare(file, message_offset, buffer, buffer_size);
    seek_handle(file, message_offset, SEEK_FROM_START);
    return verdict;
}
