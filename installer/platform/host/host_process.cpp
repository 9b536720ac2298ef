// The process on the host: the program path, taken at the start, and the
// exit with the run's status.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/host/fault_plan.h"
#include "platform/host/held_write.h"
#include "platform/host/host_dos.h"

namespace {

char program_path_buffer[host::PROGRAM_PATH_SIZE];

}  // namespace

bool host::take_program_path()
{
    ssize_t n = readlink("/proc/self/exe", program_path_buffer, sizeof program_path_buffer);
    // readlink adds no NUL and cuts a long path without an error, so a count equal to the buffer's
    // 1024 may be a cut path and is refused. The longest path taken is 1023 bytes, with its NUL at
    // index 1023.
    if (n <= 0 || (size_t)n >= sizeof program_path_buffer)
        return false;
    program_path_buffer[n] = 0;
    return true;
}

const char* program_path() { return program_path_buffer; }

void host::end_on_processor_faults()
{
    const int faults[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
    for (int fault : faults)
        signal(fault, SIG_DFL);
}

DosHandle host::open_own_file()
{
    int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    return fd < 0 || fd > 0x7FFF ? NO_HANDLE : (DosHandle)fd;
}

void host::end_with(const char* text, size_t length, int status)
{
    ssize_t written = ::write(2, text, length);
    (void)written;
    _exit(status);
}

void exit_process(uint8_t code)
{
    // The _exit below runs no exit handlers or destructors, so bytes still held here would be lost
    // with the process.
    host::write_out_held();
    host::write_fault_log();
    _exit(code);
}
