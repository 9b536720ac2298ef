// The package's integrity record: two copies of a small record in front of
// the message block that give the package's length and CRC-32, so that a
// damaged installer is refused whole before anything is shown or changed.
// The installer, the builder, the tests and the fuzz targets share this
// file.
#ifndef VEYRAND_PACKAGE_INTEGRITY_H
#define VEYRAND_PACKAGE_INTEGRITY_H

#include <stddef.h>
#include <stdint.h>

#include "package/crc32.h"
#include "platform/dos.h"

const uint16_t INTEGRITY_TAG_SIZE = 8;
// Version 1 covers the package alone, as written in front of blocks that
// are not yet behind a stub; version 2 covers the whole installer, the stub
// included, once the builder has put the package behind its stub.
const uint16_t INTEGRITY_VERSION = 1;
const uint16_t INTEGRITY_VERSION_FILE = 2;

#pragma pack(push, 1)
// One copy of the record. The package it covers runs from the message
// block's first byte to the end of the file; with INTEGRITY_VERSION_FILE it
// covers the whole file instead: package_length is the file's length, and
// package_crc the CRC-32 of every byte of the file outside the record area
// (the bytes in front of it, then the package).
struct IntegrityRecord {
    char tag[INTEGRITY_TAG_SIZE];  // INTEGRITY_TAG
    uint16_t version;              // 1 or 2; another value reads as no record
    uint16_t reserved;             // 0
    uint32_t package_length;       // bytes covered: the package's, or the file's
    uint32_t package_crc;          // CRC-32 of the bytes covered
    uint32_t record_crc;           // CRC-32 of the record's bytes before this field
};
#pragma pack(pop)

static_assert(sizeof(IntegrityRecord) == 24, "IntegrityRecord is 24 bytes");
static_assert(offsetof(IntegrityRecord, version) == 8, "version at 8");
static_assert(offsetof(IntegrityRecord, package_length) == 12, "package_length at 12");
static_assert(offsetof(IntegrityRecord, package_crc) == 16, "package_crc at 16");
static_assert(offsetof(IntegrityRecord, record_crc) == 20, "record_crc at 20");

// "VEYRAND" and the DOS end-of-text mark.
const char INTEGRITY_TAG[INTEGRITY_TAG_SIZE] = {'V', 'E', 'Y', 'R', 'A', 'N', 'D', 0x1A};

// The record is written twice, back to back, directly in front of the
// message block: damage to one copy leaves the other.
const uint16_t INTEGRITY_COPIES = 2;
const uint16_t INTEGRITY_AREA_SIZE = INTEGRITY_COPIES * sizeof(IntegrityRecord);

// The CRC-32 of the record's bytes before record_crc.
inline uint32_t integrity_record_crc(const Crc32Table* table, const IntegrityRecord* record)
{
    uint32_t crc = crc32_update(table, CRC32_START, (const uint8_t*)record,
                                offsetof(IntegrityRecord, record_crc));
    return crc32_final(crc);
}

// Fills record of that version for length covered bytes with that CRC.
inline void make_integrity_record(const Crc32Table* table, uint16_t version,
                                  uint32_t package_length, uint32_t package_crc,
                                  IntegrityRecord* record)
{
    for (uint16_t i = 0; i < INTEGRITY_TAG_SIZE; i++)
        record->tag[i] = INTEGRITY_TAG[i];
    record->version = version;
    record->reserved = 0;
    record->package_length = package_length;
    record->package_crc = package_crc;
    record->record_crc = integrity_record_crc(table, record);
}

// Both copies, as they stand in front of the message block: version 1, for
// a package of package_length bytes with that CRC.
inline void make_integrity_area(const Crc32Table* table, uint32_t package_length,
                                uint32_t package_crc, IntegrityRecord copies[INTEGRITY_COPIES])
{
    for (uint16_t i = 0; i < INTEGRITY_COPIES; i++)
        make_integrity_record(table, INTEGRITY_VERSION, package_length, package_crc, &copies[i]);
}

// Both copies of version 2, for a file of file_length bytes whose bytes
// outside the record area have that CRC.
inline void make_file_integrity_area(const Crc32Table* table, uint32_t file_length,
                                     uint32_t file_crc, IntegrityRecord copies[INTEGRITY_COPIES])
{
    for (uint16_t i = 0; i < INTEGRITY_COPIES; i++)
        make_integrity_record(table, INTEGRITY_VERSION_FILE, file_length, file_crc, &copies[i]);
}

inline bool integrity_record_holds(const Crc32Table* table, const IntegrityRecord* record)
{
    for (uint16_t i = 0; i < INTEGRITY_TAG_SIZE; i++)
        if (record->tag[i] != INTEGRITY_TAG[i])
            return false;
    return (record->version == INTEGRITY_VERSION || record->version == INTEGRITY_VERSION_FILE) &&
           record->record_crc == integrity_record_crc(table, record);
}

// The first of the copies whose tag, version and own CRC hold, or null when
// none does.
inline const IntegrityRecord*
readable_integrity_record(const Crc32Table* table, const IntegrityRecord copies[INTEGRITY_COPIES])
{
    for (uint16_t i = 0; i < INTEGRITY_COPIES; i++)
        if (integrity_record_holds(table, &copies[i]))
            return &copies[i];
    return 0;
}

enum IntegrityVerdict : uint8_t {
    INTEGRITY_NO_RECORD,  // no copy holds: a package from another writer
    INTEGRITY_HOLDS,      // the package (or the file) is byte for byte what the record gives
    INTEGRITY_FAILS,      // the package differs from its record, or a read failed
};

// The installer's own check, over its own file. The table it builds and
// uses is the installer's only one.
extern Crc32Table crc32_table;

// Reads the record area in front of message_offset in file and, when a copy
// holds, what it covers (the package from message_offset to the end of the
// file, or the whole file outside the area) through buffer, and compares
// both length and CRC with the record. Leaves the file's position at the
// message block.
IntegrityVerdict check_package_integrity(DosHandle file, uint32_t message_offset, uint8_t* buffer,
                                         uint16_t buffer_size);

// The same check over an installer's bytes in memory, for the builder.
IntegrityVerdict check_package_integrity_in_memory(const uint8_t* file, uint32_t file_size,
                                                   uint32_t message_offset);

#endif
