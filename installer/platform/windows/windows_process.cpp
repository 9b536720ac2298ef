// The process on Windows: the program path from its module, the break keys
// left to the run, and the exit with the run's status.
#include <windows.h>

#include "platform/dos.h"
#include "platform/windows/windows_dos.h"
#include "platform/windows/windows_paths.h"

namespace {

char program_path_buffer[win::PROGRAM_PATH_SIZE];

// Ctrl-C and Ctrl-Break are taken and passed over; closing the console,
// logging off and shutting down still end the process.
BOOL WINAPI pass_over_break(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// The refusal that a fault before the proof gives.
const char* damage_text;
size_t damage_length;
int damage_status;

LONG WINAPI end_as_damage(EXCEPTION_POINTERS*)
{
    win::end_with(damage_text, damage_length, damage_status);
}

}  // namespace

void win::end_faults_as_damage(const char* text, size_t length, int status)
{
    damage_text = text;
    damage_length = length;
    damage_status = status;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_as_damage);
}

void win::end_faults_as_usual() { SetUnhandledExceptionFilter(nullptr); }

bool win::take_program_path()
{
    wchar_t module[WIDE_PATH_SIZE];
    DWORD n = GetModuleFileNameW(nullptr, module, WIDE_PATH_SIZE);
    if (n == 0 || n >= WIDE_PATH_SIZE ||
        !narrow(module, program_path_buffer, sizeof program_path_buffer)) {
        program_path_buffer[0] = 0;
        return false;
    }
    return true;
}

const char* program_path() { return program_path_buffer; }

void win::ignore_break_keys() { SetConsoleCtrlHandler(pass_over_break, TRUE); }

void win::end_with(const char* text, size_t length, int status)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, (DWORD)length, &written, nullptr);
    ExitProcess((UINT)status);
}

void exit_process(uint8_t code) { ExitProcess(code); }
