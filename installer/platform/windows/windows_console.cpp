// The console and the keyboard on Windows. Redirected output is byte for
// byte what DOS would print; a console shows code page 437 as its
// characters, written as UTF-16 so that no console code page stands
// between. The typed line is not echoed; a console's characters come back
// as the code page 437 bytes the package holds.
#include "platform/windows/windows_console.h"

#include <windows.h>

#include "base/code_page_437.h"
#include "platform/emulation/line_input.h"
#include "platform/windows/windows_handles.h"

namespace win {
namespace {

bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void write_wide(HANDLE console, const uint8_t* bytes, uint16_t count)
{
    const uint16_t CHUNK = 256;
    wchar_t shown[CHUNK];
    for (uint16_t at = 0; at < count; at += CHUNK) {
        uint16_t length = count - at < CHUNK ? (uint16_t)(count - at) : CHUNK;
        for (uint16_t i = 0; i < length; i++) {
            uint8_t c = bytes[at + i];
            shown[i] = (wchar_t)(c < 0x80 ? c : CP437_UPPER[c - 0x80]);
        }
        DWORD written;
        WriteConsoleW(console, shown, length, &written, nullptr);
    }
}

// A typed character as the code page 437 byte that shows it; '?' for one
// the code page lacks.
int cp437_of(wchar_t c)
{
    if (c < 0x80)
        return c;
    for (int i = 0; i < 128; i++)
        if (CP437_UPPER[i] == c)
            return 0x80 + i;
    return '?';
}

int next_console_byte(void* source)
{
    wchar_t c;
    DWORD got = 0;
    if (!ReadConsoleW((HANDLE)source, &c, 1, &got, nullptr) || got != 1)
        return -1;
    return cp437_of(c);
}

int next_redirected_byte(void* source)
{
    uint8_t c;
    DWORD got = 0;
    if (!ReadFile((HANDLE)source, &c, 1, &got, nullptr) || got != 1)
        return -1;
    return c;
}

}  // namespace

uint16_t write_console(DosHandle handle, const uint8_t* bytes, uint16_t count)
{
    HANDLE out = standard_handle(handle);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return 0;
    if (is_console(out)) {
        write_wide(out, bytes, count);
        return count;
    }
    DWORD done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!WriteFile(out, bytes + done, count - done, &n, nullptr) || n == 0)
            break;
        done += n;
    }
    return (uint16_t)done;
}

}  // namespace win

void read_line(uint8_t* buffer)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved;
    if (in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &saved)) {
        DWORD quiet = (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT;
        SetConsoleMode(in, quiet);
        take_typed_line(buffer, win::next_console_byte, in);
        SetConsoleMode(in, saved);
        return;
    }
    take_typed_line(buffer, win::next_redirected_byte, in);
}

void display_char(char c) { write_handle(STDOUT_HANDLE, &c, 1); }
