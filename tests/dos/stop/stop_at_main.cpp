// A process start for a test build of the MS-DOS installer that stops the
// run at a chosen INT 21h call, as a power cut would stop it there: the
// process ends at once, with status 99, whatever it was doing. STOPAT.TXT
// in the current directory names the call, in decimal, counted from the
// run's first; it is read and deleted before the run. Without it the run
// goes to its end and leaves its count of calls in CALLS.TXT there. The
// console and the exit status are otherwise the installer's. Built with
// VEYRAND_STOP_SWITCHES_OFF (CUTINS.EXE) it switches the machine off there
// instead, which QEMU's debug-exit port allows.
#include "base/text.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "run/installer_run.h"

namespace {

const uint8_t STOPPED = 99;

struct StopPlan {
    bool counting;     // the run is under way
    uint32_t calls;    // INT 21h calls of the run so far
    uint32_t stop_at;  // 0: none
};

StopPlan stop_plan;

uint32_t read_stop_at()
{
    char text[12];
    DosHandle file = open_file("STOPAT.TXT", OPEN_READ);
    if (file == NO_HANDLE)
        return 0;
    uint16_t length = read_handle(file, text, sizeof text);
    close_handle(file);
    delete_file("STOPAT.TXT");
    uint32_t n = 0;
    for (uint16_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; i++)
        n = n * 10 + (uint32_t)(text[i] - '0');
    return n;
}

void write_calls(uint32_t calls)
{
    char text[10];
    uint8_t k = write_decimal(text, calls);
    DosHandle file = create_file("CALLS.TXT");
    write_handle(file, text, k);
    close_handle(file);
}

#ifdef VEYRAND_STOP_SWITCHES_OFF
// The machine switched off through QEMU's debug-exit port, as a power cut
// would: no file is closed and no buffer of the kernel's is written.
[[noreturn]] void stop_now()
{
    asm volatile("movb $0, %%al\n\toutb %%al, $0xf4" : : : "al");
    for (;;) {
    }
}
#else
[[noreturn]] void stop_now() { exit_process(STOPPED); }
#endif

}  // namespace

extern "C" void dos_service_called()
{
    StopPlan& p = stop_plan;
    if (!p.counting)
        return;
    if (++p.calls == p.stop_at) {
        p.counting = false;
        stop_now();
    }
}

extern "C" void dos_main()
{
    if (!msdos::take_program_path())
        dos_start_failure();
    stop_plan.stop_at = read_stop_at();
    reset_installer();
    stop_plan.counting = true;
    uint8_t result = run_installer();
    stop_plan.counting = false;
    if (stop_plan.stop_at == 0)
        write_calls(stop_plan.calls);
    exit_process(result);
}
