// The installer's process start on MS-DOS, after the start-up has checked
// the memory and set the stack: the program path, fresh static storage,
// then the run, whose result code is the exit status.
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "run/installer_run.h"

extern "C" void dos_main()
{
    if (!msdos::take_program_path())
        dos_start_failure();
    reset_installer();
    exit_process(run_installer());
}
