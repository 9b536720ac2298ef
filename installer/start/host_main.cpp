// The host process start: the program path is the one thing to take before
// the run; command-line arguments are not used. The installer's own file is
// checked whole against its integrity record first, with as little of the
// program as can be: a damaged stub is refused before the code that the
// damage may have hit has run (and a processor fault before that point is
// taken for such damage, host_entry.cpp).
#include "platform/dos.h"
#include "platform/host/host_dos.h"
#include "run/installer_run.h"
#include "run/package_gate.h"

static const char NOT_ENOUGH_MEMORY[] = "Not enough memory to install!\r\n";

int main()
{
    reset_installer();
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
