// The console and the keyboard on the host. A terminal that shows UTF-8
// sees the upper half of code page 437 as its characters; a log (a file or
// a pipe) reads as text in the user's character set with Unix line ends
// and no spinner; VEYRAND_CONSOLE=dos keeps the bytes MS-DOS would print
// everywhere. The typed line is not echoed.
#include "platform/host/host_console.h"

#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "base/code_page_437.h"
#include "base/dos_names.h"
#include "platform/dos.h"
#include "platform/emulation/line_input.h"
#include "platform/host/held_write.h"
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

bool exact_console_asked()
{
    const char* value = getenv(EXACT_CONSOLE_VARIABLE);
    return value != nullptr && value[0] == 'd' && value[1] == 'o' && value[2] == 's' &&
           value[3] == 0;
}

// What a console stream's bytes become on their way out.
struct ConsoleForm {
    bool known = false;
    bool as_utf8 = false;     // code page 437's upper half as UTF-8
    bool unix_lines = false;  // CR LF as LF
    bool log = false;         // a file or a pipe, not a terminal
};

const ConsoleForm& console_form(int fd)
{
    static ConsoleForm forms[3];
    ConsoleForm& form = forms[fd];
    if (!form.known) {
        bool exact = exact_console_asked();
        form.log = !exact && !isatty(fd);
        form.as_utf8 = !exact && utf8_locale();
        form.unix_lines = form.log;
        form.known = true;
    }
    return form;
}

void write_translated(int fd, const uint8_t* bytes, uint16_t count, const ConsoleForm& form)
{
    const size_t CHUNK = 256;
    uint8_t shown[CHUNK * 3];
    for (size_t at = 0; at < count; at += CHUNK) {
        size_t end = count - at < CHUNK ? count : at + CHUNK;
        size_t length = 0;
        for (size_t i = at; i < end; i++) {
            bool line_end = bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n';
            if (form.unix_lines && line_end)
                continue;
            // A spinner's frame, a character and the backspace that takes
            // it back, has no place in a log.
            if (form.log && bytes[i] == '\b')
                continue;
            if (form.log && i + 1 < count && bytes[i + 1] == '\b') {
                i++;
                continue;
            }
            if (form.as_utf8)
                length += put_cp437_as_utf8(bytes[i], shown + length);
            else
                shown[length++] = bytes[i];
        }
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
    if (fd < 1 || fd > 2)
        return (uint16_t)write_all(fd, bytes, count);
    const ConsoleForm& form = console_form(fd);
    if (form.as_utf8 || form.unix_lines) {
        write_translated(fd, bytes, count, form);
        return count;
    }
    return (uint16_t)write_all(fd, bytes, count);
}

bool shows_spinner(int fd) { return fd < 1 || fd > 2 || !console_form(fd).log; }

}  // namespace host

void read_line(uint8_t* buffer)
{
    // The user may look at the files while the run waits.
    host::write_out_held();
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

void display_char(char c)
{
    if (host::shows_spinner(STDOUT_FILENO))
        write_handle(STDOUT_HANDLE, &c, 1);
}
