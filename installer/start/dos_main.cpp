// The installer's process start on MS-DOS, after the start-up has checked
// the memory and set the stack: an empty command tail, the program path,
// fresh static storage, then the run, whose result code is the exit status.
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "run/installer_run.h"
#include "start/no_options.h"

// The command tail in the program segment prefix: its length at 80h, the
// characters from 81h, ended by CR. MS-DOS keeps the blanks that stood
// between the program's name and its arguments, so blanks alone are none.
static bool command_tail_has_argument()
{
    uint8_t length = msdos::peek_byte(dos_psp_segment, 0x80);
    for (uint8_t i = 0; i < length && i < 127; i++) {
        uint8_t c = msdos::peek_byte(dos_psp_segment, (uint16_t)(0x81 + i));
        if (c == '\r')
            return false;
        if (c != ' ' && c != '\t')
            return true;
    }
    return false;
}

extern "C" void dos_main()
{
    if (command_tail_has_argument())
        refuse_arguments();
    if (!msdos::take_program_path())
        dos_start_failure();
    reset_installer();
    exit_process(run_installer());
}
