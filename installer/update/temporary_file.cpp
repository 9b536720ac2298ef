// Temporary names derive from the entry rather than from chance, so two
// entries, or two installers, share them only when they do the same update
// or its way back, or add the same name, and a leftover under them is
// always the installer's own. What a leftover holds is judged by its
// checksum, never by its name. Only names of this form are ever created
// over, moved onto or deleted as leftovers, so no user's file is touched by
// them.
#include "update/temporary_file.h"

#include "update/known_sums.h"

TemporaryFile temporary_file;

void name_temporary_files(TemporaryFile& names, const EntryRecord& entry)
{
    uint32_t identity = entry_identity(entry);
    write_temporary_name(names.built, identity, "TMP");
    write_temporary_name(names.kept, identity, "KPT");
    names.identity = identity;
}

const char* name_aside(TemporaryFile& names, const char* path)
{
    char name[DOS_NAME_SIZE];
    write_temporary_name(name, names.identity, "OLD");
    uint16_t directory = text_length(path);
    // The file moved aside stays in its own directory, where a rename never
    // crosses into another.
    while (directory > 0 && path[directory - 1] != '\\' && path[directory - 1] != ':')
        directory--;
    if (directory + DOS_NAME_SIZE > NAME_SIZE)
        return 0;
    copy_bytes(names.aside, path, directory);
    copy_bytes(names.aside + directory, name, DOS_NAME_SIZE);
    return names.aside;
}

DosHandle create_temporary_file(const char* path)
{
    forget_sums();
    delete_file(path);
    return create_file(path);
}
