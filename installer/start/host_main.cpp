// The host process start: no argument at all, then the program path, the one
// thing to take before the run.
#include "platform/dos.h"
#include "platform/host/host_dos.h"
#include "run/installer_run.h"
#include "start/no_options.h"

static const char NOT_ENOUGH_MEMORY[] = "Not enough memory to install!\r\n";

int main(int argc, char**)
{
    if (argc > 1)
        refuse_arguments();
    if (!host::take_program_path()) {
        write_handle(STDERR_HANDLE, NOT_ENOUGH_MEMORY, sizeof NOT_ENOUGH_MEMORY - 1);
        exit_process(RESULT_BAD_PASSWORD);
    }
    reset_installer();
    exit_process(run_installer());
}
