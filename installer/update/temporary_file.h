// The temporary files of an entry, created under unique names in the
// current directory.
#ifndef VEYRAND_UPDATE_TEMPORARY_FILE_H
#define VEYRAND_UPDATE_TEMPORARY_FILE_H

#include "base/text.h"
#include "platform/dos.h"

struct TemporaryFile {
    char path[TEMP_PATH_SIZE];      // ".\" and the name create_unique_file gave last
};

extern TemporaryFile temporary_file;

// Zeroes the path, as a fresh process has it.
inline void reset_temporary_file()
{
    fill_zero(&temporary_file, sizeof temporary_file);
}
// Creates a new file of a unique name in the current directory; its path
// stands in temporary_file.path until the next one is created. NO_HANDLE
// when it cannot be created.
DosHandle create_temporary_file();

#endif
