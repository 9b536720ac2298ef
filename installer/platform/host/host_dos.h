// What the host process start needs of the host layer beyond the DOS
// services themselves.
#pragma once

#include <stddef.h>

namespace host {

// Room for the program path with its NUL; a longer path cannot be taken.
constexpr size_t PROGRAM_PATH_SIZE = 1024;

// Takes the running executable's absolute path. False when it is longer
// than the buffer or cannot be read.
bool take_program_path();

}  // namespace host
