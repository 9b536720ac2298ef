// What the Windows process start needs of the Windows layer beyond the DOS
// services themselves.
#pragma once

#include <stddef.h>

#include "platform/dos.h"

namespace win {

// Room for the program path in UTF-8 with its NUL; a longer path cannot be
// taken.
const size_t PROGRAM_PATH_SIZE = 1024;

// Takes the running executable's path, from its module. False when it is
// longer than the buffer or cannot be read.
bool take_program_path();

// Opens the running program's own file for reading, through its module's
// path and without the DOS name rules, as its package check reads it.
DosHandle open_own_file();

// Writes length bytes of text to standard error and ends the process with
// status.
[[noreturn]] void end_with(const char* text, size_t length, int status);

// Until the installer has proven its own file, a processor fault (a bad
// instruction, a bad address, a bad division) is taken for damage to the
// program itself and ends the process with the text and status of an
// unreadable package; nothing has been changed then. Windows shows no
// fault dialog for the process either way.
void end_faults_as_damage(const char* text, size_t length, int status);
// Once the file is proven, faults end the process as they always do.
void end_faults_as_usual();

// Ctrl-C and Ctrl-Break are left to the run, which MS-DOS's installer
// ignores for its whole length: an update cut short by a key would be one
// cut short by a power failure.
void ignore_break_keys();

}  // namespace win
