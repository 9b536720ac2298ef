// Huffman code lengths limited to a maximum length, and the canonical codes
// that the decoder assigns to them.
#pragma once

#include <cstdint>
#include <span>

namespace veyrand::lh5 {

// Sets lengths[s] for every symbol from its frequency: 0 for unused symbols,
// otherwise a complete prefix code no longer than max_length. A lone used
// symbol gets length 0 as well (it is sent as a single-symbol code); the
// return value is the number of used symbols.
int limited_code_lengths(std::span<const uint32_t> freq, int max_length,
                         std::span<uint8_t> lengths);

// Codes in canonical order: shorter codes first, equal lengths in symbol order.
void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes);

}  // namespace veyrand::lh5
