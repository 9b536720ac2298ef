// The names of an entry's temporary files: "~", seven hexadecimal digits of
// the entry's identity and an extension telling the file's part. The one
// copy of the rule, for the installer and for tests that lay out what an
// interrupted run leaves.
#ifndef VEYRAND_UPDATE_TEMPORARY_NAME_H
#define VEYRAND_UPDATE_TEMPORARY_NAME_H

#include <stdint.h>

#include "base/dos_names.h"
#include "base/text.h"
#include "format/records.h"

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

// Whether name a comes before name b as DOS sees them, without regard to
// case.
inline bool identity_name_before(const char* a, const char* b)
{
    for (uint16_t i = 0; i < NAME_SIZE; i++) {
        uint8_t ca = (uint8_t)fold_dos_char(a[i]), cb = (uint8_t)fold_dos_char(b[i]);
        if (ca != cb || ca == 0)
            return ca < cb;
    }
    return false;
}

inline uint32_t identity_of_hash(uint32_t hash) { return (hash ^ (hash >> 28)) & 0x0FFFFFFFu; }

// What an add entry of name leaves: an add's temporary files follow from
// the name alone, so that a delete of that name (a way back's) knows them.
inline uint32_t added_file_identity(const char* name)
{
    return identity_of_hash(identity_name(identity_byte(IDENTITY_OFFSET, ENTRY_ADD), name));
}

// What makes two update entries share their temporary files: the same
// names and the same two checksums, whichever way round. An update and its
// way back (the same files, the names and checksums swapped) share them, so
// that the way back, run after the update was cut off, finds what the
// update left and removes it. Quiet or not makes no difference; an add's
// follow from its name. 28 bits of it.
inline uint32_t entry_identity(const EntryRecord& e)
{
    if (e.type == ENTRY_ADD)
        return added_file_identity(e.new_name);
    const bool swapped = identity_name_before(e.new_name, e.target_name);
    uint32_t hash = identity_byte(IDENTITY_OFFSET, ENTRY_UPDATE);
    hash = identity_name(hash, swapped ? e.new_name : e.target_name);
    hash = identity_name(hash, swapped ? e.target_name : e.new_name);
    const uint16_t low = e.old_checksum < e.new_checksum ? e.old_checksum : e.new_checksum;
    const uint16_t high = e.old_checksum < e.new_checksum ? e.new_checksum : e.old_checksum;
    hash = identity_number(hash, low, 2);
    hash = identity_number(hash, high, 2);
    return identity_of_hash(hash);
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
