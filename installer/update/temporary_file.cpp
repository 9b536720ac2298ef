// Temporary names derive from the entry rather than from chance, so two
// entries, or two installers, share them only when they do the same
// update, and a leftover under them is always this update's own. Only
// names of this form are ever created over, moved onto or deleted as
// leftovers, so no user's file is touched by them.
#include "update/temporary_file.h"

TemporaryFile temporary_file;

const uint32_t FNV_OFFSET = 2166136261u;
const uint32_t FNV_PRIME = 16777619u;

static uint32_t hash_byte(uint32_t hash, uint8_t byte)
{
    return (hash ^ byte) * FNV_PRIME;
}

// A name counts as DOS sees it, without regard to case; its end is hashed
// too, so that two names never run into one another.
static uint32_t hash_name(uint32_t hash, const char* name)
{
    uint16_t length = field_length(name, NAME_SIZE);
    for (uint16_t i = 0; i < length; i++)
        hash = hash_byte(hash, (uint8_t)fold_dos_char(name[i]));
    return hash_byte(hash, 0);
}

static uint32_t hash_number(uint32_t hash, uint32_t value, uint16_t bytes)
{
    for (uint16_t i = 0; i < bytes; i++)
        hash = hash_byte(hash, (uint8_t)(value >> (8 * i)));
    return hash;
}

static uint32_t entry_identity(const EntryRecord& e)
{
    uint32_t hash = hash_byte(FNV_OFFSET, e.type);
    hash = hash_name(hash, e.target_name);
    hash = hash_name(hash, e.new_name);
    hash = hash_number(hash, e.old_checksum, 2);
    hash = hash_number(hash, e.new_checksum, 2);
    return hash_number(hash, e.new_size, 4);
}

static void write_name(char* name, uint32_t identity, const char* extension)
{
    const char digits[] = "0123456789ABCDEF";
    name[0] = '~';
    for (uint16_t i = 1; i < TEMP_STEM_LENGTH; i++)
        name[i] = digits[(identity >> (4 * (TEMP_STEM_LENGTH - 1 - i))) & 0xF];
    name[TEMP_STEM_LENGTH] = '.';
    copy_bytes(name + TEMP_STEM_LENGTH + 1, extension, 4);
}

void name_temporary_files(const EntryRecord& entry)
{
    uint32_t identity = entry_identity(entry);
    // Seven digits: the upper ones mixed into the rest.
    identity = (identity ^ (identity >> 28)) & 0x0FFFFFFFu;
    write_name(temporary_file.built, identity, "TMP");
    write_name(temporary_file.kept, identity, "KPT");
}

bool name_aside(const char* path)
{
    TemporaryFile& t = temporary_file;
    char name[DOS_NAME_SIZE];
    copy_bytes(name, t.built, DOS_NAME_SIZE);
    copy_bytes(name + TEMP_STEM_LENGTH + 1, "OLD", 4);
    uint16_t directory = text_length(path);
    // The file moved aside stays in its own directory, where a rename never
    // crosses into another.
    while (directory > 0 && path[directory - 1] != '\\' && path[directory - 1] != ':')
        directory--;
    if (directory + DOS_NAME_SIZE > NAME_SIZE)
        return false;
    copy_bytes(t.aside, path, directory);
    copy_bytes(t.aside + directory, name, DOS_NAME_SIZE);
    return true;
}

DosHandle create_temporary_file(const char* path)
{
    delete_file(path);
    return create_file(path);
}
