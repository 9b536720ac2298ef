// The installer's check of a package against its integrity record: over
// its own file through the DOS services, or over an installer's bytes in
// memory for the builder.
#ifndef VEYRAND_PACKAGE_INTEGRITY_CHECK_H
#define VEYRAND_PACKAGE_INTEGRITY_CHECK_H

#include <stdint.h>

#include "format/integrity_record.h"
#include "platform/dos.h"

enum IntegrityVerdict : uint8_t {
    INTEGRITY_NO_RECORD,  // no copy holds: a package from another writer
    INTEGRITY_HOLDS,      // the package (or the file) is byte for byte what the record gives
    INTEGRITY_FAILS,      // the package differs from its record, or a read failed
};

// The installer's own check, over its own file. The table it builds and
// uses is the installer's only one.
extern Crc32Table crc32_table;

// The register after count more bytes of a read of the file, over
// crc32_table: the 386's own loop where use_386_loops() says so.
uint32_t crc_of_read(uint32_t crc, const uint8_t* bytes, uint16_t count);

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
