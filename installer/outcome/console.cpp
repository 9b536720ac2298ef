// Console output goes to standard error, so that standard output carries
// nothing but the spinner.
#include "outcome/console.h"

#include "base/text.h"
#include "package/layout.h"
#include "platform/dos.h"

void print_message(int16_t index)
{
    if (index < 0 || index >= (int16_t)MESSAGE_COUNT)
        return;
    // Before the table is loaded every message is empty.
    const MessageTable& t = message_table;
    if (t.start[index + 1] <= t.start[index])
        return;
    uint16_t length = (uint16_t)(t.start[index + 1] - t.start[index] - 1);
    if (length > 0)
        write_handle(STDERR_HANDLE, t.pool + t.start[index], length);
}

void print_name(const char* name)
{
    write_handle(STDERR_HANDLE, name, text_length(name));
    write_handle(STDERR_HANDLE, " ", 1);
}

void print_newline() { write_handle(STDERR_HANDLE, "\r\n", 2); }

void print_count(uint16_t count)
{
    char digits[6];
    for (int16_t k = 4; k >= 0; k--) {
        digits[k] = (char)('0' + count % 10);
        count /= 10;
    }
    digits[5] = 0;
    write_handle(STDERR_HANDLE, digits, 5);
}
