// CLOCK.EXE: the emulated time under DOSBox, from the BIOS timer tick
// count (18.2 a second, kept by the timer interrupt, which DOSBox drives by
// the instructions it has run). Written to standard output as three
// numbers: the tick count when it started, the turns of a loop until the
// next tick, and the turns of the same loop over one whole tick after it.
// A run that starts at tick t with n turns left of a tick of N turns
// started at t + 1 - n / N ticks; it ends one to two ticks later. Two of
// them around a program time it to a small part of a tick.
#include "base/text.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"

namespace {

const uint16_t BIOS_DATA = 0x0040;
const uint16_t TICK_COUNT = 0x006C;

uint16_t tick() { return msdos::peek_word(BIOS_DATA, TICK_COUNT); }

// Turns of the loop until the tick count moves on from now.
uint32_t turns_until_next(uint16_t now)
{
    uint32_t turns = 0;
    while (tick() == now)
        turns++;
    return turns;
}

char text[40];
uint16_t length;

void put_number(uint32_t n)
{
    length = (uint16_t)(length + write_decimal(text + length, n));
    text[length++] = ' ';
}

}  // namespace

extern "C" void dos_main()
{
    uint16_t start = tick();
    uint32_t left = turns_until_next(start);
    uint32_t whole = turns_until_next((uint16_t)(start + 1));
    put_number(start);
    put_number(left);
    put_number(whole);
    text[length - 1] = '\n';
    write_handle(STDOUT_HANDLE, text, length);
    exit_process(0);
}
