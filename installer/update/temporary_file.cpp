// Temporary names derive from the entry rather than from chance, so two
// entries, or two installers, share them only when they do the same
// update, and a leftover under them is always this update's own. Only
// names of this form are ever created over, moved onto or deleted as
// leftovers, so no user's file is touched by them.
#include "update/temporary_file.h"

TemporaryFile temporary_file;

void name_temporary_files(const EntryRecord& entry)
{
    uint32_t identity = entry_identity(entry);
    write_temporary_name(temporary_file.built, identity, "TMP");
    write_temporary_name(temporary_file.kept, identity, "KPT");
    temporary_file.identity = identity;
}

bool name_aside(const char* path)
{
    TemporaryFile& t = temporary_file;
    char name[DOS_NAME_SIZE];
    write_temporary_name(name, t.identity, "OLD");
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
