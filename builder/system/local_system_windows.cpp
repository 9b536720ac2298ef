// The builder's questions to Windows: the module's file name for its own
// place, the console with echo off for a typed password, file times from
// the file system (UTC, as POSIX keeps them; local time comes later).
#include "system/local_system.h"

#include <io.h>
#include <windows.h>

namespace veyrand::system {

namespace fs = std::filesystem;

namespace {

// FILETIME counts 100-nanosecond steps from 1601; time_t seconds from 1970.
constexpr long long FILETIME_STEPS_PER_SECOND = 10000000;
constexpr long long FILETIME_AT_1970 = 116444736000000000;

std::string read_console_line(HANDLE in, HANDLE out, const std::string& prompt)
{
    DWORD saved = 0;
    bool have_console = GetConsoleMode(in, &saved) != 0;
    if (have_console)
        SetConsoleMode(in, saved & ~DWORD(ENABLE_ECHO_INPUT));
    DWORD done = 0;
    WriteFile(out, prompt.data(), DWORD(prompt.size()), &done, nullptr);
    std::string line;
    char c;
    while (ReadFile(in, &c, 1, &done, nullptr) && done == 1 && c != '\n')
        line += c;
    if (have_console)
        SetConsoleMode(in, saved);
    WriteFile(out, "\r\n", 2, &done, nullptr);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

fs::path own_directory()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (length == 0)
            return ".";
        if (length < name.size())
            return fs::path(name.substr(0, length)).parent_path();
        name.resize(name.size() * 2);
    }
}

bool error_output_is_terminal() { return _isatty(2) != 0; }

std::optional<std::vector<std::string>> read_hidden_lines(const std::vector<std::string>& prompts)
{
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    std::optional<std::vector<std::string>> lines;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
        lines.emplace();
        for (const std::string& prompt : prompts)
            lines->push_back(read_console_line(in, out, prompt));
    }
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    return lines;
}

time_t modification_time(const fs::path& path)
{
    // Opened for its attributes only, through a link to what it points to;
    // the backup flag lets a directory be opened too.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    FILETIME written;
    bool known = GetFileTime(file, nullptr, nullptr, &written) != 0;
    CloseHandle(file);
    if (!known)
        return 0;
    long long steps = (long long)(((unsigned long long)written.dwHighDateTime << 32) |
                                  written.dwLowDateTime) -
                      FILETIME_AT_1970;
    // Whole seconds, rounded down as POSIX rounds a file's time.
    long long seconds = steps / FILETIME_STEPS_PER_SECOND;
    if (steps % FILETIME_STEPS_PER_SECOND < 0)
        seconds--;
    return time_t(seconds);
}

bool readable(const fs::path& path) { return _waccess(path.c_str(), 4) == 0; }

}  // namespace veyrand::system
