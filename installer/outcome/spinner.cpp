// The spinner's glyphs are the texts of its four messages, shown one
// character at a time on standard output.
#include "outcome/spinner.h"

#include "package/layout.h"
#include "platform/dos.h"

static_assert(MSG_SPIN_1 + SPINNER_FRAMES - 1 == MSG_SPIN_4, "four spinner texts in a row");

void spin(Spinner& spinner)
{
    const MessageTable& t = message_table;
    int16_t index = (int16_t)(MSG_SPIN_1 + spinner.step);
    for (uint16_t k = t.start[index];
         k < t.start[index + 1] && k < MESSAGE_POOL_SIZE && t.pool[k] != 0; k++)
        display_char(t.pool[k]);
    spinner.step = (uint16_t)((spinner.step + 1u) % SPINNER_FRAMES);
}
