// Keyboard line input as DOS delivers it, for the layers that give the DOS
// services on other systems.
#pragma once

#include <stdint.h>

// The next typed byte, or -1 at the end of the input.
typedef int (*NextTypedByte)(void* source);

// Reads one line, ended by CR, LF or the end of input, into the
// buffered-input form: byte 0 the capacity (set by the caller), byte 1 the
// count kept, then the characters and a CR. At most capacity - 1
// characters are kept; the rest of the line is read and dropped.
void take_typed_line(uint8_t* buffer, NextTypedByte next, void* source);
