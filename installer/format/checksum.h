// The 16-bit file checksum: start at 0, then s = s * 17 + byte (mod 65536)
// for every byte that counts. Shared by the installer and the builder.
#ifndef VEYRAND_FORMAT_CHECKSUM_H
#define VEYRAND_FORMAT_CHECKSUM_H

#include <stdint.h>

inline uint16_t checksum_step(uint16_t sum, uint8_t byte) { return (uint16_t)(sum * 17u + byte); }

// 17^n mod 65536: what a sum is multiplied by over n steps.
constexpr uint16_t checksum_factor(uint8_t n)
{
    uint16_t f = 1;
    for (uint8_t k = 0; k < n; k++)
        f = (uint16_t)(f * 17u);
    return f;
}

// The same over count bytes: on MS-DOS by checksum_run_by_products, eight
// steps at a time from product tables; elsewhere by checksum_run_in_lanes,
// 16 steps at a time for a vector unit, 64 for a run of 256 bytes or more.
// Both are built everywhere and the host tests compare them. Built as 386
// code, by_products takes its groups through a hand-written loop, whose C
// twin runs everywhere else (base/loops_386.h chooses).
uint16_t checksum_run(uint16_t sum, const uint8_t* bytes, uint32_t count);
uint16_t checksum_run_by_products(uint16_t sum, const uint8_t* bytes, uint32_t count);
uint16_t checksum_run_in_lanes(uint16_t sum, const uint8_t* bytes, uint32_t count);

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
