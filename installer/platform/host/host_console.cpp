// The console and the keyboard on the host. Redirected output is byte for
// byte what DOS would print; a terminal that shows UTF-8 sees the upper
// half of code page 437 as its characters. The typed line is not echoed.
#include "platform/host/host_console.h"

#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "base/dos_names.h"
#include "platform/dos.h"
#include "platform/emulation/line_input.h"
#include "platform/host/host_io.h"

namespace host {
namespace {

// The characters of code page 437's upper half.
const uint16_t CP437_UPPER[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// True when text holds word, letters without regard to case.
bool holds_folded(const char* text, const char* word)
{
    for (; *text != 0; text++) {
        size_t i = 0;
        while (word[i] != 0 && fold_dos_char(text[i]) == word[i])
            i++;
        if (word[i] == 0)
            return true;
    }
    return false;
}

// The first locale variable that is set decides, as the C library's would.
bool utf8_locale()
{
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value != nullptr && *value != 0)
            return holds_folded(value, "UTF-8") || holds_folded(value, "UTF8");
    }
    return false;
}

bool translates_console(int fd)
{
    static int known[3] = {-1, -1, -1};
    if (fd < 1 || fd > 2)
        return false;
    if (known[fd] < 0)
        known[fd] = isatty(fd) && utf8_locale();
    return known[fd] == 1;
}

// Appends c in UTF-8; returns the bytes it took (at most 3).
size_t put_utf8(uint8_t* out, uint16_t c)
{
    if (c < 0x80) {
        out[0] = (uint8_t)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (uint8_t)(0xC0 | (c >> 6));
        out[1] = (uint8_t)(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = (uint8_t)(0xE0 | (c >> 12));
    out[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (c & 0x3F));
    return 3;
}

void write_translated(int fd, const uint8_t* bytes, uint16_t count)
{
    const size_t CHUNK = 256;
    uint8_t shown[CHUNK * 3];
    for (size_t at = 0; at < count; at += CHUNK) {
        size_t end = count - at < CHUNK ? count : at + CHUNK;
        size_t length = 0;
        for (size_t i = at; i < end; i++)
            length += put_utf8(shown + length,
                               bytes[i] < 0x80 ? bytes[i] : CP437_UPPER[bytes[i] - 0x80]);
        write_all(fd, shown, length);
    }
}

int next_stdin_byte(void*)
{
    uint8_t c;
    return ::read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

}  // namespace

uint16_t write_console(int fd, const uint8_t* bytes, uint16_t count)
{
    if (translates_console(fd)) {
        write_translated(fd, bytes, count);
        return count;
    }
    return (uint16_t)write_all(fd, bytes, count);
}

}  // namespace host

void read_line(uint8_t* buffer)
{
    struct termios saved;
    bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    take_typed_line(buffer, host::next_stdin_byte, nullptr);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void display_char(char c) { write_handle(STDOUT_HANDLE, &c, 1); }
