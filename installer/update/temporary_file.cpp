// Temporary files go to the current directory: every file an entry touches
// stands in it or below it, on the same drive, where a rename can move a
// finished temporary file into place.
#include "update/temporary_file.h"

TemporaryFile temporary_file;

DosHandle create_temporary_file()
{
    char* path = temporary_file.path;
    path[0] = '.';
    path[1] = '\\';
    path[2] = 0;
    return create_unique_file(path);
}
