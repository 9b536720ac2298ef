// DOS handles over Windows file handles: DOS gives a program small numbers,
// Windows gives it pointers, so the layer keeps a table between them. 1
// and 2 are standard output and error as on DOS; files get numbers above
// the five DOS keeps for its own devices.
#pragma once

#include <windows.h>

#include "base/signed_pe.h"
#include "platform/dos.h"

namespace win {

struct FileSlot {
    HANDLE handle;  // INVALID_HANDLE_VALUE: the slot is free
    // The installer's own file, read as its package check reads it: without
    // a certificate table, with the signing fields zero.
    bool own;
    PeSigning signing;
};

// Takes handle into the table; NO_HANDLE, closing it, when the table is full.
DosHandle keep_handle(HANDLE handle);
// The open file a DOS handle stands for; null when it stands for none.
FileSlot* open_file_of(DosHandle handle);
// Closes the file and frees its number.
void drop_handle(DosHandle handle);

// The Windows handle of standard output or error; null for any other.
HANDLE standard_handle(DosHandle handle);

}  // namespace win
