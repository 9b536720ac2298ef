// The temporary files of an entry, under names that follow from the entry:
// a run cut off part way leaves them where a rerun of the same update
// finds them again, adopts what they hold or removes them.
#ifndef VEYRAND_UPDATE_TEMPORARY_FILE_H
#define VEYRAND_UPDATE_TEMPORARY_FILE_H

#include "base/dos_names.h"
#include "base/text.h"
#include "format/records.h"
#include "platform/dos.h"
#include "update/temporary_name.h"

struct TemporaryFile {
    uint32_t identity;          // of the entry the names are given for
    char built[DOS_NAME_SIZE];  // the file being built, in the current directory: ".TMP"
    char kept[DOS_NAME_SIZE];   // the kept region's copy, in the current directory: ".KPT"
    char aside[NAME_SIZE];      // a file moved aside, in its own directory: ".OLD"
};

extern TemporaryFile temporary_file;

// Names the entry's temporary files from its identity (entry_identity):
// an update's names and checksums, either way round, or an add's name, as
// the package gives them. Called before a search rewrites the names.
void name_temporary_files(TemporaryFile& names, const EntryRecord& entry);
// The ".OLD" name in the directory of path, put in names.aside; 0 when it
// would not fit.
const char* name_aside(TemporaryFile& names, const char* path);
// Creates path, one of the entry's own names, afresh: a leftover of an
// earlier run under it goes first. NO_HANDLE when it cannot be created.
DosHandle create_temporary_file(const char* path);

#endif
