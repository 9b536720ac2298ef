// A process start for a test build of the MS-DOS installer that meets a
// disk error and Ctrl-C during its run (disk_trouble.S brings them). After
// the run it appends to \VECTORS.LOG on the current drive whether INT 23h
// and INT 24h still lead to the stub's own handlers, as "23 own 24 own";
// the console and the exit status stay those of the installer.
#include "base/text.h"
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "run/installer_run.h"

extern "C" {
void trouble_begin();
void trouble_end();
}

namespace {

uint16_t code_segment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

bool leads_to(uint8_t vector, void (*handler)())
{
    return msdos::peek_word(0, (uint16_t)(vector * 4)) == (uint16_t)(uintptr_t)handler &&
           msdos::peek_word(0, (uint16_t)(vector * 4 + 2)) == code_segment();
}

void log_vectors()
{
    char line[24];
    join_text(line, sizeof line, leads_to(0x23, dos_break_handler) ? "23 own " : "23 other ",
              leads_to(0x24, dos_critical_error_handler) ? "24 own\r\n" : "24 other\r\n");
    DosHandle log = open_file("\\VECTORS.LOG", OPEN_READ_WRITE);
    if (log == NO_HANDLE)
        log = create_file("\\VECTORS.LOG");
    seek_handle(log, 0, SEEK_FROM_END);
    write_handle(log, line, text_length(line));
    close_handle(log);
}

}  // namespace

extern "C" void dos_main()
{
    if (!msdos::take_program_path())
        dos_start_failure();
    reset_installer();
    trouble_begin();
    uint8_t result = run_installer();
    trouble_end();
    log_vectors();
    exit_process(result);
}
