// Running another program on Windows by CreateProcess: its command line
// quoted as the C runtime splits it again, its output and error on one
// pipe, and a time limit after which it is terminated.
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "system/process.h"

namespace veyrand::system {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const EMPTY_INPUT = "NUL";

namespace {

// After the program is terminated, its output gets this long to close.
constexpr std::chrono::seconds GRACE{5};

std::wstring wide(const std::string& text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

std::string error_text(DWORD error)
{
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

// One argument as the C runtime reads it back: in quotes when it is empty
// or holds a blank or a quote; a quote escaped by a backslash, and the
// backslashes before a quote or the closing quote doubled.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

// The program's own name is read up to the next quote, backslashes and all.
std::wstring command_line(const ProcessLaunch& launch)
{
    std::wstring line = L"\"" + launch.program.wstring() + L"\"";
    for (const std::string& argument : launch.args)
        line += L" " + quoted(wide(argument));
    return line;
}

bool same_name(const std::wstring& entry, const std::wstring& change)
{
    size_t equals = change.find(L'=');
    return equals != std::wstring::npos && entry.size() > equals && entry[equals] == L'=' &&
           CompareStringOrdinal(entry.data(), int(equals), change.data(), int(equals), TRUE) ==
               CSTR_EQUAL;
}

// Our environment with the given NAME=VALUE strings set over it (names
// without regard to letter case, as Windows keeps them), as the block that
// CreateProcess takes.
std::wstring environment_with(const std::vector<std::string>& changes)
{
    std::vector<std::wstring> wide_changes;
    for (const std::string& change : changes)
        wide_changes.push_back(wide(change));
    std::wstring block;
    wchar_t* ours = GetEnvironmentStringsW();
    for (const wchar_t* entry = ours; entry != nullptr && *entry != 0; entry += wcslen(entry) + 1) {
        std::wstring text(entry);
        bool replaced = std::any_of(wide_changes.begin(), wide_changes.end(),
                                    [&](const std::wstring& c) { return same_name(text, c); });
        if (!replaced)
            block += text + L'\0';
    }
    FreeEnvironmentStringsW(ours);
    for (const std::wstring& change : wide_changes)
        block += change + L'\0';
    return block + L'\0';
}

// A handle the program inherits: the file it reads, or our own input.
HANDLE input_for(const ProcessLaunch& launch)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    if (launch.input)
        return CreateFileW(launch.input->c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                           OPEN_EXISTING, 0, nullptr);
    HANDLE copy = INVALID_HANDLE_VALUE;
    HANDLE ours = GetStdHandle(STD_INPUT_HANDLE);
    if (ours == nullptr || ours == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return copy;
}

// Hands on the output as it comes until every writer has closed the pipe,
// terminating the program when the deadline passes.
void read_output(HANDLE output, HANDLE process, std::optional<Clock::time_point> deadline,
                 const std::function<void(std::string_view)>& shown, ProcessEnd& end)
{
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr))
            return;  // closed by every writer, the output read to its end
        if (available > 0) {
            char buffer[4096];
            DWORD n = 0;
            if (!ReadFile(output, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr))
                return;
            shown(std::string_view(buffer, n));
            continue;
        }
        if (deadline && Clock::now() >= *deadline) {
            if (end.timed_out)
                return;  // terminated, and something else of its keeps the pipe
            TerminateProcess(process, 1);
            end.timed_out = true;
            deadline = Clock::now() + GRACE;
        }
        // Once the program has ended, whatever it started may still write.
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0)
            Sleep(20);
    }
}

}  // namespace

ProcessEnd run_process(const ProcessLaunch& launch,
                       const std::function<void(std::string_view)>& shown)
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE output_read = nullptr, output_write = nullptr;
    if (!CreatePipe(&output_read, &output_write, &inherited, 0))
        throw std::runtime_error("cannot make a pipe: " + error_text(GetLastError()));
    SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);

    ProcessEnd end;
    HANDLE input = input_for(launch);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output_write;
    startup.hStdError = output_write;
    std::wstring line = command_line(launch);
    std::wstring environment = environment_with(launch.environment);
    std::wstring directory = launch.directory.wstring();
    PROCESS_INFORMATION started = {};
    bool ok = CreateProcessW(launch.program.c_str(), line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, environment.data(),
                             directory.empty() ? nullptr : directory.c_str(), &startup, &started);
    DWORD error = GetLastError();
    CloseHandle(output_write);
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    if (!ok) {
        CloseHandle(output_read);
        end.problem = error_text(error);
        return end;
    }
    end.started = true;
    CloseHandle(started.hThread);

    std::optional<Clock::time_point> deadline;
    if (launch.time_limit)
        deadline = Clock::now() + *launch.time_limit;
    read_output(output_read, started.hProcess, deadline, shown, end);
    CloseHandle(output_read);
    WaitForSingleObject(started.hProcess, end.timed_out ? DWORD(GRACE.count() * 1000) : INFINITE);
    DWORD code = 0;
    if (!end.timed_out && GetExitCodeProcess(started.hProcess, &code) && code != STILL_ACTIVE)
        end.status = int(code);
    CloseHandle(started.hProcess);
    return end;
}

std::optional<fs::path> find_on_path(const std::string& name)
{
    fs::path file = name;
    if (!file.has_extension())
        file += ".exe";
    const wchar_t* path = _wgetenv(L"PATH");
    std::wstring_view dirs = path != nullptr ? path : L"";
    while (true) {
        size_t semicolon = dirs.find(L';');
        std::wstring dir(dirs.substr(0, semicolon));
        std::erase(dir, L'"');
        if (!dir.empty()) {
            fs::path candidate = fs::path(dir) / file;
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec))
                return candidate;
        }
        if (semicolon == std::wstring_view::npos)
            return std::nullopt;
        dirs.remove_prefix(semicolon + 1);
    }
}

}  // namespace veyrand::system
