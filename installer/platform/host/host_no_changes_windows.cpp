// The builder's check on Windows only finds and reads installed files: it
// searches as the verification pass does, which leaves every file where it
// lies. The services that would change a file are here for the installer's
// search code to link against, and each refuses, so nothing the check
// calls can change the user's tree.
#include "platform/dos.h"

DosHandle create_file(const char*) { return NO_HANDLE; }

uint16_t write_handle(DosHandle, const void*, uint16_t) { return 0; }

bool delete_file(const char*) { return false; }

bool rename_file(const char*, const char*) { return false; }
