// Standard output and error on Windows.
#pragma once

#include <stdint.h>

#include "platform/dos.h"

namespace win {

// Writes to standard output or error: a console shows the bytes as their
// code page 437 characters; redirected output gets the bytes unchanged, as
// MS-DOS would write them. Returns the count written.
uint16_t write_console(DosHandle handle, const uint8_t* bytes, uint16_t count);

}  // namespace win
