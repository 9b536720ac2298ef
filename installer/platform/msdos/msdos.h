// What the MS-DOS start-up and the DOS services share besides dos.h: the
// raw INT 21h call, reads of memory outside the data segment, and the
// process start's own entry points and the handlers it installs.
#ifndef VEYRAND_PLATFORM_MSDOS_H
#define VEYRAND_PLATFORM_MSDOS_H

#include <stdint.h>

namespace msdos {

// The registers of one INT 21h call: loaded before, read back after.
struct Registers {
    uint16_t ax, bx, cx, dx, si, di;
};

// Calls INT 21h with DS = ES = the data segment; true when the carry flag
// came back clear (the call succeeded).
bool int21(Registers& r);

// The offset of an object in the data segment, as DOS takes it in DS:DX.
inline uint16_t offset_of(const void* p) { return (uint16_t)(uintptr_t)p; }

// One byte or word at segment:offset, anywhere in the first megabyte.
uint8_t peek_byte(uint16_t segment, uint16_t offset);
uint16_t peek_word(uint16_t segment, uint16_t offset);
void poke_byte(uint16_t segment, uint16_t offset, uint8_t value);
void poke_word(uint16_t segment, uint16_t offset, uint16_t value);

// Whether count bytes from segment:0 are the count bytes at bytes.
bool far_bytes_match(uint16_t segment, const uint8_t* bytes, uint16_t count);

// Takes program_path from behind the environment; false when the
// environment or the path is too long to be sound.
bool take_program_path();

}  // namespace msdos

extern "C" {
// The segment of the program segment prefix, kept by the start-up.
extern uint16_t dos_psp_segment;
// Writes "Not enough memory to install!\r\n" to standard error and ends the
// process with status 3; uses nothing of the data segment.
[[noreturn]] void dos_start_failure();
// The start-up's INT 23h (Ctrl-C) and INT 24h (critical error) handlers in
// the code segment, to which it points the vectors for the whole run.
void dos_break_handler();
void dos_critical_error_handler();
// The program's own entry, called by the start-up with the stack set at
// the top of the data segment and all static storage zeroed.
[[noreturn]] void dos_main();
// Called before every INT 21h call that msdos::int21 makes; empty unless a
// test build supplies it.
void dos_service_called();
}

#endif
