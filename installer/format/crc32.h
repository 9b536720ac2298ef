// The CRC-32 of the package's integrity record: the reflected polynomial
// 0xEDB88320, the register starting at CRC32_START, the CRC its complement
// ("123456789" gives 0xCBF43926). Shared by the installer, the builder, the
// tests and the fuzz targets.
#ifndef VEYRAND_FORMAT_CRC32_H
#define VEYRAND_FORMAT_CRC32_H

#include <stdint.h>

const uint32_t CRC32_START = 0xFFFFFFFFu;

// A span of CRC32_SPAN bytes runs as four chains side by side, one over each
// quarter, since one chain waits on a table load for every byte. The CRC is
// linear, so the chains are joined by carrying each register over the
// quarters behind it: the register's change over CRC32_QUARTER zero bytes,
// a 32 x 32 bit matrix. The span is the installer's read of its own file.
const uint16_t CRC32_QUARTER = 2048;
const uint16_t CRC32_SPAN = 4 * CRC32_QUARTER;
static_assert((CRC32_QUARTER & (CRC32_QUARTER - 1)) == 0, "squaring reaches the quarter");
static_assert(CRC32_QUARTER % 8 == 0, "a quarter is whole steps of eight bytes");

// A 386 overlaps nothing, so on it one chain is as fast as four, and the
// matrix that joins them is neither built nor used: its squarings cost a
// 386DX-33 ten milliseconds of every run.
#ifdef __i386__
const bool CRC32_CHAINS = false;
#else
const bool CRC32_CHAINS = true;
#endif

// Where chains run, each also takes eight bytes a step, from eight tables:
// table k gives the register's change for a byte followed by k zero bytes,
// so that a step waits on one round of eight independent loads instead of
// eight loads one after the other. The 386 keeps the one table.
const uint8_t CRC32_SLICES = CRC32_CHAINS ? 8 : 1;

struct Crc32Table {
    // [256 * k + n]: table k's change for low byte n; table 0 is the
    // register's change for each low byte
    uint32_t entry[256 * CRC32_SLICES];
    uint32_t quarter_shift[32];  // column i: register 1 << i after CRC32_QUARTER zero bytes
};

// The matrix's product with a register.
inline uint32_t crc32_shifted(const uint32_t matrix[32], uint32_t crc)
{
    uint32_t out = 0;
    for (uint8_t i = 0; i < 32; i++, crc >>= 1)
        if (crc & 1)
            out ^= matrix[i];
    return out;
}

// The change over 2n zero bytes from the change over n: the matrix squared.
inline void crc32_square(const uint32_t matrix[32], uint32_t square[32])
{
    for (uint8_t i = 0; i < 32; i++)
        square[i] = crc32_shifted(matrix, matrix[i]);
}

// Built rather than stored: the MS-DOS stub's file stays 1 KiB smaller, and
// the table costs a few thousand steps once per run. The quarter's matrix
// is one zero byte's, squared until it covers the quarter.
inline void build_crc32_table(Crc32Table* table)
{
    for (uint16_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (uint8_t bit = 0; bit < 8; bit++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table->entry[n] = c;
    }
    if (!CRC32_CHAINS)
        return;
    for (uint16_t k = 1; k < CRC32_SLICES; k++)
        for (uint16_t n = 0; n < 256; n++) {
            uint32_t c = table->entry[256 * (k - 1) + n];
            table->entry[256 * k + n] = table->entry[c & 0xFF] ^ (c >> 8);
        }
    uint32_t* m = table->quarter_shift;
    for (uint8_t i = 0; i < 32; i++)
        m[i] = table->entry[(uint8_t)(1u << i)] ^ ((1u << i) >> 8);
    // Each squaring doubles the length, from one zero byte to the quarter.
    uint32_t square[32];
    for (uint16_t length = 1; length < CRC32_QUARTER; length *= 2) {
        crc32_square(m, square);
        for (uint8_t i = 0; i < 32; i++)
            m[i] = square[i];
    }
}

inline uint32_t crc32_step(const Crc32Table* table, uint32_t crc, uint8_t byte)
{
    return table->entry[(uint8_t)(crc ^ byte)] ^ (crc >> 8);
}

// The register after eight more bytes, by the eight tables: the register
// folded into the first four bytes, each byte then shifted past the ones
// that follow it by its own table.
inline uint32_t crc32_eight(const Crc32Table* table, uint32_t crc, const uint8_t* bytes)
{
    const uint32_t* t = table->entry;
    uint32_t low = crc ^ ((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                          (uint32_t)bytes[3] << 24);
    return t[256 * 7 + (low & 0xFF)] ^ t[256 * 6 + ((low >> 8) & 0xFF)] ^
           t[256 * 5 + ((low >> 16) & 0xFF)] ^ t[256 * 4 + (low >> 24)] ^ t[256 * 3 + bytes[4]] ^
           t[256 * 2 + bytes[5]] ^ t[256 + bytes[6]] ^ t[bytes[7]];
}

inline uint32_t crc32_span(const Crc32Table* table, uint32_t crc, const uint8_t* bytes)
{
    const uint8_t* q1 = bytes + CRC32_QUARTER;
    const uint8_t* q2 = q1 + CRC32_QUARTER;
    const uint8_t* q3 = q2 + CRC32_QUARTER;
    // The later chains start from 0: what the register brings in front of
    // them is added when they are joined.
    uint32_t c0 = crc, c1 = 0, c2 = 0, c3 = 0;
    for (uint16_t k = 0; k < CRC32_QUARTER; k += 8) {
        c0 = crc32_eight(table, c0, bytes + k);
        c1 = crc32_eight(table, c1, q1 + k);
        c2 = crc32_eight(table, c2, q2 + k);
        c3 = crc32_eight(table, c3, q3 + k);
    }
    const uint32_t* m = table->quarter_shift;
    return crc32_shifted(m, crc32_shifted(m, crc32_shifted(m, c0) ^ c1) ^ c2) ^ c3;
}

// The register after count more bytes.
inline uint32_t crc32_update(const Crc32Table* table, uint32_t crc, const uint8_t* bytes,
                             uint32_t count)
{
    for (; CRC32_CHAINS && count >= CRC32_SPAN; count -= CRC32_SPAN, bytes += CRC32_SPAN)
        crc = crc32_span(table, crc, bytes);
    for (uint32_t i = 0; i < count; i++)
        crc = crc32_step(table, crc, bytes[i]);
    return crc;
}

inline uint32_t crc32_final(uint32_t crc) { return ~crc; }

#endif
