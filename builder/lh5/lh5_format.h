// The lh5 stream's alphabets and the mapping of matches onto them, shared by
// the parts of the encoder.
#pragma once

#include <bit>
#include <cstdint>

namespace veyrand::lh5 {

inline constexpr uint32_t WINDOW_SIZE = 8192;
inline constexpr uint32_t MIN_MATCH = 3;
inline constexpr uint32_t MAX_MATCH = 256;
inline constexpr int SYMBOL_COUNT = 510;    // 256 literals, then lengths 3..256
inline constexpr int POSITION_COUNT = 14;   // distance classes
inline constexpr int BITLEN_COUNT = 19;     // zero runs 0..2, lengths 1..16 as 3..18
inline constexpr int MAX_CODE_LENGTH = 16;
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

inline constexpr uint16_t length_symbol(uint32_t length) { return uint16_t(length + 253); }
inline constexpr uint32_t symbol_length(uint32_t symbol) { return symbol - 253; }

// Class 0 is distance 0; class c > 0 covers 2^(c-1) .. 2^c - 1 and is
// followed by the c - 1 low bits of the distance.
inline constexpr int distance_class(uint32_t distance) { return std::bit_width(distance); }
inline constexpr int class_extra_bits(int cls) { return cls == 0 ? 0 : cls - 1; }

}  // namespace veyrand::lh5
