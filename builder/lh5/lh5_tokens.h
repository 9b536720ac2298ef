// The encoder's parsed items and the mapping of matches onto the lh5
// stream's alphabets (whose numbers are the format's), shared by the parts
// of the encoder.
#pragma once

#include <bit>
#include <cstdint>

#include "format/lh5_format.h"

namespace veyrand::lh5 {

// A section's 16-bit symbol count: 0 would mean 65,536 to the installer but
// is read as "another header follows" by other lh5 decoders, so sections stay
// below it.
inline constexpr uint32_t MAX_SECTION_SYMBOLS = 65535;

// One parsed item: a literal byte (symbol < 256) or a match, whose symbol is
// its length + 253 and whose distance d names the byte d + 1 back.
struct Token {
    uint16_t symbol;
    uint16_t distance;
};

inline constexpr uint16_t length_symbol(uint32_t length)
{
    return uint16_t(length + MATCH_SYMBOL_BASE);
}
inline constexpr uint32_t symbol_length(uint32_t symbol) { return symbol - MATCH_SYMBOL_BASE; }

// Class 0 is distance 0; class c > 0 covers 2^(c-1) .. 2^c - 1 and is
// followed by the c - 1 low bits of the distance.
inline constexpr int distance_class(uint32_t distance) { return std::bit_width(distance); }
inline constexpr int class_extra_bits(int cls) { return cls == 0 ? 0 : cls - 1; }

}  // namespace veyrand::lh5
