// The console and the keyboard on the host. Redirected output is byte for
// byte what DOS would print; a terminal that shows UTF-8 sees the upper
// half of code page 437 as its characters. The typed line is not echoed.
#include "platform/host/host_console.h"

#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "base/code_page_437.h"
#include "base/dos_names.h"
#include "platform/dos.h"
#include "platform/emulation/line_input.h"
#include "platform/host/host_io.h"

namespace host {
namespace {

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

void write_translated(int fd, const uint8_t* bytes, uint16_t count)
{
    const size_t CHUNK = 256;
    uint8_t shown[CHUNK * 3];
    for (size_t at = 0; at < count; at += CHUNK) {
        size_t end = count - at < CHUNK ? count : at + CHUNK;
        size_t length = 0;
        for (size_t i = at; i < end; i++)
            length += put_cp437_as_utf8(bytes[i], shown + length);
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
