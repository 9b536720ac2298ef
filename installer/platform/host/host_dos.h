// What the host process start needs of the host layer beyond the DOS
// services themselves.
#pragma once

#include <stddef.h>

#include "platform/dos.h"

namespace host {

// Room for the program path with its NUL; a longer path cannot be taken.
constexpr size_t PROGRAM_PATH_SIZE = 1024;

// Takes the running executable's absolute path. False when it is longer
// than the buffer or cannot be read.
bool take_program_path();

// Opens the running program's own file for reading, without the DOS name
// rules: the process start's check of its own file comes before anything
// else, and uses as little of the program as it can.
DosHandle open_own_file();
// Writes length bytes of text to standard error and ends the process with
// status, by the system calls alone.
[[noreturn]] void end_with(const char* text, size_t length, int status);

// Until the installer has proven its own file, the stub's entry takes a
// fault of the processor for damage to the program itself
// (start/host_entry.cpp). Once the file is proven, the signals end the process
// again as they always do.
void end_on_processor_faults();

}  // namespace host
