// The host process start: the program path is the one thing to take before
// the run; command-line arguments are not used.
#include "platform/dos.h"
#include "platform/host/host_dos.h"
#include "run/installer_run.h"

static const char NOT_ENOUGH_MEMORY[] = "Not enough memory to install!\r\n";

int main()
{
    if (!host::take_program_path()) {
        write_handle(STDERR_HANDLE, NOT_ENOUGH_MEMORY, sizeof NOT_ENOUGH_MEMORY - 1);
        exit_process(RESULT_BAD_PASSWORD);
    }
    reset_installer();
    exit_process(run_installer());
}
