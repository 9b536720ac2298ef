// The file checksum over a run of bytes: the one loop that every run of the
// installer's output and of identification goes through. Out of line, so
// that its lanes stand in a frame of their own, off the callers' stacks.
#include "format/checksum.h"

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
