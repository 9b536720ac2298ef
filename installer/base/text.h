// Byte and text helpers of the core, which has no standard library.
#ifndef VEYRAND_BASE_TEXT_H
#define VEYRAND_BASE_TEXT_H

#include <stdint.h>

inline uint16_t text_length(const char* text)
{
    uint16_t n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

// True when two texts are the same bytes.
inline bool same_text(const char* a, const char* b)
{
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// Length of a text in a field of size bytes that may lack its NUL.
inline uint16_t field_length(const char* field, uint16_t size)
{
    uint16_t n = 0;
    while (n < size && field[n] != 0)
        n++;
    return n;
}

// Writes value in decimal, without leading zeros, at text, which has room
// for the ten digits of any value; returns how many digits it wrote.
inline uint8_t write_decimal(char* text, uint32_t value)
{
    char digits[10];
    uint8_t k = 0;
    do {
        digits[k++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint8_t n = 0; n < k; n++)
        text[n] = digits[k - 1 - n];
    return k;
}

void fill_zero(void* destination, uint32_t count);
void copy_bytes(void* destination, const void* source, uint32_t count);

// Writes prefix + text into destination of size bytes with its NUL. Returns
// false, leaving destination unchanged, when the result does not fit.
bool join_text(char* destination, uint16_t size, const char* prefix, const char* text);

#endif
