// Keyboard line input into the buffered-input form.
#include "platform/emulation/line_input.h"

// Stores what fits while reading on to the line's end: with capacity 4, typing ABCDE keeps ABC,
// count 3, and CR at byte 5.
void take_typed_line(uint8_t* buffer, NextTypedByte next, void* source)
{
    uint8_t capacity = buffer[0];
    uint8_t kept = 0;
    for (;;) {
        int c = next(source);
        if (c < 0 || c == '\r' || c == '\n')
            break;
        if (capacity > 0 && kept < capacity - 1)
            buffer[2 + kept++] = (uint8_t)c;
    }
    buffer[1] = kept;
    if (capacity > 0)
        buffer[2 + kept] = '\r';
}
