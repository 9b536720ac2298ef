// The numbers of the lh5 method that packs a package's blocks: its window,
// its match lengths and the alphabets of its three codes. The installer's
// decoder and the builder's encoder both take them from here.
#ifndef VEYRAND_FORMAT_LH5_FORMAT_H
#define VEYRAND_FORMAT_LH5_FORMAT_H

#include <stdint.h>

const uint16_t WINDOW_SIZE = 8192;  // match distances are 0 to 8191
const uint16_t MIN_MATCH = 3;
const uint16_t MAX_MATCH = 256;
const uint16_t LITERAL_COUNT = 256;  // symbols 0-255 are literal bytes
// Symbols from LITERAL_COUNT up are match lengths: symbol = length + 253.
const uint16_t MATCH_SYMBOL_BASE = LITERAL_COUNT - MIN_MATCH;
const uint16_t SYMBOL_COUNT = 510;   // 0-255 literal bytes, 256-509 match lengths 3-256
const uint16_t POSITION_COUNT = 14;  // classes of match distances
const uint16_t BITLEN_COUNT = 19;    // 0-2 runs of zero lengths, 3-18 lengths 1-16
const uint8_t MAX_CODE_LENGTH = 16;

static_assert(MAX_MATCH + MATCH_SYMBOL_BASE == SYMBOL_COUNT - 1,
              "the longest match is the last symbol");
static_assert(WINDOW_SIZE == 1 << (POSITION_COUNT - 1), "distance classes reach 8191");

#endif
