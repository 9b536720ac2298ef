// The few library routines that gcc calls on its own: block copies and
// fills, and the division of 64-bit values, which 32-bit code cannot do in
// one instruction. String instructions move the bytes; DS = ES = SS, so
// every pointer is an offset in the one data segment. The linker keeps only
// the routines that are called.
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

// Shift-and-subtract division; a zero divisor gives all ones and the
// dividend as remainder instead of a trap.
uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder)
{
    uint64_t quotient = 0, rest = 0;
    for (int8_t bit = 63; bit >= 0; bit--) {
        rest = rest << 1 | (dividend >> bit & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= (uint64_t)1 << bit;
        }
    }
    if (remainder != nullptr)
        *remainder = rest;
    return quotient;
}

uint64_t __udivdi3(uint64_t a, uint64_t b) { return __udivmoddi4(a, b, nullptr); }

uint64_t __umoddi3(uint64_t a, uint64_t b)
{
    uint64_t rest;
    __udivmoddi4(a, b, &rest);
    return rest;
}

static uint64_t magnitude(int64_t value)
{
    return value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
}

// Truncating division: the quotient's sign is the product of the signs, the
// remainder's that of the dividend.
int64_t __divdi3(int64_t a, int64_t b)
{
    uint64_t q = __udivmoddi4(magnitude(a), magnitude(b), nullptr);
    return (a < 0) != (b < 0) ? (int64_t)(0 - q) : (int64_t)q;
}

int64_t __moddi3(int64_t a, int64_t b)
{
    uint64_t rest;
    __udivmoddi4(magnitude(a), magnitude(b), &rest);
    return a < 0 ? (int64_t)(0 - rest) : (int64_t)rest;
}
}
