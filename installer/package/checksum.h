// The 16-bit file checksum: start at 0, then s = s * 17 + byte (mod 65536)
// for every byte that counts. Shared by the installer and the builder.
#ifndef VEYRAND_PACKAGE_CHECKSUM_H
#define VEYRAND_PACKAGE_CHECKSUM_H

#include <stdint.h>

inline uint16_t checksum_step(uint16_t sum, uint8_t byte) { return (uint16_t)(sum * 17u + byte); }

// The same over count bytes. Four steps fold into one: s * 17^4 + b0 * 17^3
// + b1 * 17^2 + b2 * 17 + b3, so a run costs one dependent multiply per four
// bytes instead of one per byte (17^4 mod 65536 = 17985).
inline uint16_t checksum_run(uint16_t sum, const uint8_t* bytes, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        sum = (uint16_t)(sum * 17985u + bytes[i] * 4913u + bytes[i + 1] * 289u +
                         bytes[i + 2] * 17u + bytes[i + 3]);
    for (; i < count; i++)
        sum = checksum_step(sum, bytes[i]);
    return sum;
}

// True when offset lies in [start, start + length) with the end taken
// modulo 2^32, as the kept region is defined.
inline bool in_kept_region(uint32_t offset, uint32_t start, uint32_t length)
{
    return offset >= start && offset < start + length;
}

// The file checksum of size bytes, leaving out the kept region
// [kept_offset, kept_offset + kept_length).
inline uint16_t file_checksum(const uint8_t* bytes, uint32_t size, uint32_t kept_offset = 0,
                              uint32_t kept_length = 0)
{
    uint16_t sum = 0;
    for (uint32_t i = 0; i < size; i++)
        if (!in_kept_region(i, kept_offset, kept_length))
            sum = checksum_step(sum, bytes[i]);
    return sum;
}

#endif
