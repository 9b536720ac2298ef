#include "base/text.h"

#include "base/loops_386.h"

void fill_zero(void* destination, uint32_t count)
{
    uint8_t* d = (uint8_t*)destination;
#ifdef __i386__
    // String stores, four bytes a repeat: the run's storage is cleared at
    // every start, tens of kilobytes on MS-DOS.
    if (use_386_loops()) {
        uint32_t words = count / 4u;
        uint32_t rest = count % 4u;
        asm volatile("rep stosl\n\tmovl %2, %%ecx\n\trep stosb"
                     : "+D"(d), "+c"(words)
                     : "r"(rest), "a"(0)
                     : "memory");
        return;
    }
#endif
    for (uint32_t i = 0; i < count; i++)
        d[i] = 0;
}

void copy_bytes(void* destination, const void* source, uint32_t count)
{
    uint8_t* d = (uint8_t*)destination;
    const uint8_t* s = (const uint8_t*)source;
    for (uint32_t i = 0; i < count; i++)
        d[i] = s[i];
}

bool join_text(char* destination, uint16_t size, const char* prefix, const char* text)
{
    uint16_t prefix_length = text_length(prefix);
    uint16_t length = text_length(text);
    if ((uint32_t)prefix_length + length >= size)
        return false;
    // text may be destination itself (a name rewritten with a prefix), so
    // move it first, from its end.
    for (uint16_t i = length + 1; i > 0; i--)
        destination[prefix_length + i - 1] = text[i - 1];
    copy_bytes(destination, prefix, prefix_length);
    return true;
}
