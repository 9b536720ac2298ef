// The names of an entry's temporary files: "~", seven hexadecimal digits of
// the entry's identity and an extension telling the file's part. The one
// copy of the rule, for the installer and for tests that lay out what an
// interrupted run leaves.
#ifndef VEYRAND_UPDATE_TEMPORARY_NAME_H
#define VEYRAND_UPDATE_TEMPORARY_NAME_H

#include <stdint.h>

#include "base/dos_names.h"
#include "base/text.h"
#include "package/records.h"

const uint16_t TEMP_STEM_LENGTH = 8;
// Where every identity's hash starts.
const uint32_t IDENTITY_OFFSET = 2166136261u;

inline uint32_t identity_byte(uint32_t hash, uint8_t byte)
{
    const uint32_t FNV_PRIME = 16777619u;
    return (hash ^ byte) * FNV_PRIME;
}

// A name counts as DOS sees it, without regard to case; its end counts
// too, so that two names never run into one another.
inline uint32_t identity_name(uint32_t hash, const char* name)
{
    uint16_t length = field_length(name, NAME_SIZE);
    for (uint16_t i = 0; i < length; i++)
        hash = identity_byte(hash, (uint8_t)fold_dos_char(name[i]));
    return identity_byte(hash, 0);
}

inline uint32_t identity_number(uint32_t hash, uint32_t value, uint16_t bytes)
{
    for (uint16_t i = 0; i < bytes; i++)
        hash = identity_byte(hash, (uint8_t)(value >> (8 * i)));
    return hash;
}

// What makes two entries the same update: their type, their target and
// new names as the package gives them, both checksums and the new size;
// 28 bits of it.
inline uint32_t entry_identity(const EntryRecord& e)
{
    uint32_t hash = identity_byte(IDENTITY_OFFSET, e.type);
    hash = identity_name(hash, e.target_name);
    hash = identity_name(hash, e.new_name);
    hash = identity_number(hash, e.old_checksum, 2);
    hash = identity_number(hash, e.new_checksum, 2);
    hash = identity_number(hash, e.new_size, 4);
    return (hash ^ (hash >> 28)) & 0x0FFFFFFFu;
}

// Writes the name of the entry of that identity with extension (three
// letters and their NUL) into name, DOS_NAME_SIZE bytes.
inline void write_temporary_name(char* name, uint32_t identity, const char* extension)
{
    const char digits[] = "0123456789ABCDEF";
    name[0] = '~';
    for (uint16_t i = 1; i < TEMP_STEM_LENGTH; i++)
        name[i] = digits[(identity >> (4 * (TEMP_STEM_LENGTH - 1 - i))) & 0xF];
    name[TEMP_STEM_LENGTH] = '.';
    for (uint16_t i = 0; i < 4; i++)
        name[TEMP_STEM_LENGTH + 1 + i] = extension[i];
}

#endif
