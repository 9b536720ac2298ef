// hold_and_run FILE PROGRAM: opens FILE in the current directory for this
// process alone, as a running program holds a file it has open, (making it,
// to go when the holder closes it, where it is missing), runs PROGRAM with
// the same standard handles while it holds it, and ends with PROGRAM's
// status. The Windows suite holds the installer's hold file this way, and an
// installed file that an update must replace.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 120;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 121;
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process;
    wchar_t command[4096];
    if (lstrlenW(argv[2]) + 3 > 4096)
        return 122;
    lstrcpyW(command, L"\"");
    lstrcatW(command, argv[2]);
    lstrcatW(command, L"\"");
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process))
        return 123;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 124;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(held);
    return (int)status;
}
