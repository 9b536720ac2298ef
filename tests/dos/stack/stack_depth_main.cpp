// A process start for a test build of the MS-DOS installer that measures
// how deep the run's stack goes: the free space below the stack is filled
// with a pattern first, and at the end the bytes still holding it tell the
// deepest point reached. The depth is added, in decimal, as a line of
// \STACK.LOG on the current drive; the console and the exit status stay
// those of the installer.
#include "base/text.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "run/installer_run.h"

extern "C" uint8_t __bss_end[];

namespace {

const uint8_t PATTERN = 0xA5;
// Room left unfilled under the stack pointer for this function's own frame.
const uint16_t OWN_FRAME = 64;

struct StackDepth {
    uint32_t top;  // the stack pointer as the start-up handed over
};

StackDepth depth_state;

uint32_t stack_pointer()
{
    uint32_t sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

void append_depth(uint32_t depth)
{
    char text[12];
    uint8_t n = write_decimal(text, depth);
    text[n++] = '\r';
    text[n++] = '\n';
    DosHandle log = open_file("\\STACK.LOG", OPEN_READ_WRITE);
    if (log == NO_HANDLE)
        log = create_file("\\STACK.LOG");
    seek_handle(log, 0, SEEK_FROM_END);
    write_handle(log, text, n);
    close_handle(log);
}

}  // namespace

extern "C" void dos_main()
{
    depth_state.top = stack_pointer();
    for (uint8_t* p = __bss_end; p < (uint8_t*)(depth_state.top - OWN_FRAME); p++)
        *p = PATTERN;
    if (!msdos::take_program_path())
        dos_start_failure();
    reset_installer();
    uint8_t result = run_installer();
    const uint8_t* low = __bss_end;
    while (low < (const uint8_t*)depth_state.top && *low == PATTERN)
        low++;
    append_depth(depth_state.top - (uint32_t)low);
    exit_process(result);
}
