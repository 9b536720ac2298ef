// The host process start: no argument at all, then the installer's own file
// checked whole against its integrity record, with as little of the program
// as can be: a damaged stub is refused before the code that the damage may
// have hit has run (and a processor fault before that point is taken for
// such damage, host_entry.cpp). The program path is the one thing to take
// before the run.
#include "platform/dos.h"
#include "platform/host/host_dos.h"
#ifndef VEYRAND_WITHOUT_WINDOW_DECODER
#include "platform/window/zstd_window.h"
#endif
#include "run/installer_run.h"
#include "run/package_gate.h"
#include "start/no_options.h"

static const char NOT_ENOUGH_MEMORY[] = "Not enough memory to install!\r\n";

int main(int argc, char**)
{
    if (argc > 1)
        refuse_arguments();
    reset_installer();
    // The 32-bit profile build of the core leaves the decoder out.
#ifndef VEYRAND_WITHOUT_WINDOW_DECODER
    window_decoder = &zstd_window_decoder;
#endif
    DosHandle own = host::open_own_file();
    if (own != NO_HANDLE) {
        bool may_run = own_file_may_run(own);
        close_handle(own);
        if (!may_run)
            host::end_with(UNREADABLE_PACKAGE, UNREADABLE_PACKAGE_LENGTH, RESULT_BAD_PACKAGE);
    }
    host::end_on_processor_faults();
    if (!host::take_program_path()) {
        write_handle(STDERR_HANDLE, NOT_ENOUGH_MEMORY, sizeof NOT_ENOUGH_MEMORY - 1);
        exit_process(RESULT_BAD_PASSWORD);
    }
    exit_process(run_installer());
}
