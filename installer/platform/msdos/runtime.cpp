// The few library routines that gcc calls on its own for block copies and
// fills. String instructions move the bytes; DS = ES = SS, so every pointer
// is an offset in the one data segment.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t count)
{
    void* d = dest;
    asm volatile("cld\n\trep movsb" : "+D"(d), "+S"(src), "+c"(count) : : "memory");
    return dest;
}

void* memset(void* dest, int value, size_t count)
{
    void* d = dest;
    asm volatile("cld\n\trep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return dest;
}

void* memmove(void* dest, const void* src, size_t count)
{
    if ((uintptr_t)dest <= (uintptr_t)src || (uintptr_t)dest >= (uintptr_t)src + count)
        return memcpy(dest, src, count);
    // Overlapping with the destination above: copy from the last byte down.
    void* d = (uint8_t*)dest + count - 1;
    const void* s = (const uint8_t*)src + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dest;
}

int memcmp(const void* a, const void* b, size_t count)
{
    const uint8_t* p = (const uint8_t*)a;
    const uint8_t* q = (const uint8_t*)b;
    for (size_t i = 0; i < count; i++)
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    return 0;
}

}
