// A rehearsal's questions to Windows: a fresh folder under the temporary
// folder, Ctrl+C handled (and so left to the installer) while it runs, the
// console as the Windows console shows code page 437, and no host installer
// at all, since the host stub is a Linux program.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "base/code_page_437.h"
#include "rehearse/rehearsal_system.h"
#include "report/refusal.h"

namespace veyrand::rehearse {

namespace fs = std::filesystem;

namespace {

BOOL WINAPI keyboard_interrupt_handled(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

void write_all(HANDLE out, const void* bytes, size_t count)
{
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        DWORD done = 0;
        DWORD chunk = count < 0x10000 ? DWORD(count) : 0x10000;
        if (!WriteFile(out, at, chunk, &done, nullptr) || done == 0)
            return;
        at += done;
        count -= done;
    }
}

// The console takes UTF-16; the upper half of code page 437 becomes its
// characters by the one rule the host layer shows them by.
void write_to_console(HANDLE console, std::string_view bytes)
{
    std::string utf8;
    for (unsigned char c : bytes) {
        uint8_t shown[4];
        uint8_t length = put_cp437_as_utf8(c, shown);
        utf8.append(reinterpret_cast<const char*>(shown), length);
    }
    int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::vector<wchar_t> wide(size_t(wide_length) + 1);
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), wide_length);
    DWORD done = 0;
    WriteConsoleW(console, wide.data(), DWORD(wide_length), &done, nullptr);
}

std::string signature_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char bytes[4] = {};
    in.read(bytes, sizeof bytes);
    return std::string(bytes, size_t(in.gcount()));
}

}  // namespace

fs::path make_scratch_directory()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        throw std::runtime_error("cannot find the temporary folder: " + ec.message());
    std::random_device seed;
    std::mt19937 draw(seed());
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path candidate = base / ("veyrand-try-" + std::to_string(draw() % 1000000));
        if (fs::create_directory(candidate, ec))
            return candidate;
        if (ec)
            break;
    }
    throw std::runtime_error("cannot make a scratch directory in " + base.string());
}

void leave_keyboard_interrupts_to_installer()
{
    SetConsoleCtrlHandler(keyboard_interrupt_handled, TRUE);
}

void take_keyboard_interrupts_back() { SetConsoleCtrlHandler(keyboard_interrupt_handled, FALSE); }

// Redirected, the bytes pass unchanged, as DOS would have written them.
void show_dos_console(std::string_view bytes)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode))
        write_to_console(out, bytes);
    else
        write_all(out, bytes.data(), bytes.size());
}

// No host installer runs here but under a stand-in, which is shown as an
// MS-DOS console is.
std::vector<std::string> host_console_environment() { return {}; }

void show_host_console(std::string_view bytes) { show_dos_console(bytes); }

// Windows runs no Linux installer, whatever its processor.
std::string this_machine() { return "Windows"; }

void check_host_installer(const fs::path& installer)
{
    if (signature_of(installer) == "\x7F"
                                   "ELF")
        throw report::Refusal(
            installer.string() +
            " is a Linux installer (made with the host stub), which cannot run on "
            "Windows; try it with a Linux build of veyrand-pack");
    if (!signature_of(installer).starts_with("MZ"))
        throw report::Refusal(installer.string() +
                              " is neither a Linux, a Windows nor an MS-DOS installer");
}

std::optional<fs::path> find_wine() { return std::nullopt; }

// A console program on Windows is ended by Ctrl+C alone, which is left to
// the installer while it runs; there are no other signals to catch.
void catch_stop_signals() {}
void release_stop_signals() {}
int stop_signal() { return 0; }
void end_by_signal(int signal) { std::exit(128 + signal); }

}  // namespace veyrand::rehearse
