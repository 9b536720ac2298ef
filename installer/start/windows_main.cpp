// The Windows process start: no argument at all, then the installer's own
// file checked whole against its integrity record (less a signature, which
// the Windows layer leaves out of the file), with a fault before that
// taken for damage to the program; then the run.
#include "platform/dos.h"
#include "platform/window/zstd_window.h"
#include "platform/windows/windows_dos.h"
#include "run/installer_run.h"
#include "run/package_gate.h"
#include "start/no_options.h"

static const char NOT_ENOUGH_MEMORY[] = "Not enough memory to install!\r\n";

int main(int argc, char**)
{
    win::end_faults_as_damage(UNREADABLE_PACKAGE, UNREADABLE_PACKAGE_LENGTH, RESULT_BAD_PACKAGE);
    if (argc > 1)
        refuse_arguments();
    reset_installer();
    window_decoder = &zstd_window_decoder;
    DosHandle own = win::open_own_file();
    if (own != NO_HANDLE) {
        bool may_run = own_file_may_run(own);
        close_handle(own);
        if (!may_run)
            win::end_with(UNREADABLE_PACKAGE, UNREADABLE_PACKAGE_LENGTH, RESULT_BAD_PACKAGE);
    }
    win::end_faults_as_usual();
    win::ignore_break_keys();
    if (!win::take_program_path()) {
        write_handle(STDERR_HANDLE, NOT_ENOUGH_MEMORY, sizeof NOT_ENOUGH_MEMORY - 1);
        exit_process(RESULT_BAD_PASSWORD);
    }
    exit_process(run_installer());
}
