// The file checksum over a run of bytes: the one loop that every run of the
// installer's output and of identification goes through. Out of line, so
// that its lanes stand in a frame of their own, off the callers' stacks.
#include "package/checksum.h"

#ifdef VEYRAND_MSDOS
// Four steps in one: s * 17^4 plus each byte times 17^3, 17^2, 17 and 1,
// the first three products taken from tables. On the 386 that is a load
// and an add for a byte, with one multiply for four, where a step by
// itself takes a load, a multiply (or two address computations) and an add.
struct ByteProducts {
    uint16_t times[3][256];  // [j][b]: b * 17^(3 - j), mod 2^16
};

static constexpr ByteProducts byte_products()
{
    ByteProducts p{};
    for (uint32_t j = 0; j < 3; j++)
        for (uint32_t b = 0; b < 256; b++)
            p.times[j][b] = (uint16_t)(b * checksum_factor((uint8_t)(3 - j)));
    return p;
}

static constexpr ByteProducts products = byte_products();

// Four bytes into the sum, the multiply in 32 bits and the adds in 16, so
// that each product is added straight from its table.
static inline uint16_t four_steps(uint16_t sum, uint32_t factor, const uint8_t* b)
{
    uint16_t s = (uint16_t)(sum * factor);
    s = (uint16_t)(s + products.times[0][b[0]]);
    s = (uint16_t)(s + products.times[1][b[1]]);
    s = (uint16_t)(s + products.times[2][b[2]]);
    return (uint16_t)(s + b[3]);
}

uint16_t checksum_run(uint16_t sum, const uint8_t* bytes, uint32_t count)
{
    // Held in a register the compiler cannot see into, the factor is one
    // multiply, not the six shifts and adds it would make of the constant.
    uint32_t factor = checksum_factor(4);
    asm("" : "+r"(factor));
    const uint8_t* eights = bytes + (count & ~7u);
    const uint8_t* end = bytes + count;
    for (; bytes != eights; bytes += 8)
        sum = four_steps(four_steps(sum, factor, bytes), factor, bytes + 4);
    for (; bytes != end; bytes++)
        sum = checksum_step(sum, *bytes);
    return sum;
}
#else
// Sixteen sums run side by side: lane k takes bytes k, k + 16, k + 32, ...
// with 16 steps folded into one (a factor of 17^16), and lane 15 starts
// from sum. Weighed by 17^(15 - k), the lanes add up to the sum over the
// whole groups of 16. They are independent of each other, so the compiler
// can work them as one vector; the bytes after the last group go a step at
// a time.
uint16_t checksum_run(uint16_t sum, const uint8_t* bytes, uint32_t count)
{
    const uint16_t factor = checksum_factor(16);
    uint16_t lanes[16] = {};
    lanes[15] = sum;
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16)
#pragma GCC unroll 16
        for (uint32_t k = 0; k < 16; k++)
            lanes[k] = (uint16_t)(lanes[k] * factor + bytes[i + k]);
    sum = 0;
    for (uint32_t k = 0; k < 16; k++)
        sum = (uint16_t)(sum * 17u + lanes[k]);
    for (; i < count; i++)
        sum = checksum_step(sum, bytes[i]);
    return sum;
}
#endif
