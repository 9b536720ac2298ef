// The lh5 encoder: LZSS over an 8 KiB window, coded in sections with static
// Huffman codes, as the installer's block decoder reads it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace veyrand {

// The packed bytes of input; decoding them gives input back exactly.
std::vector<uint8_t> lh5_encode(std::span<const uint8_t> input);

// The same bytes, made with at most `workers` threads (0: one per core);
// the output never depends on the number.
std::vector<uint8_t> lh5_encode(std::span<const uint8_t> input, unsigned workers);

// What the packed form of input spends on each input byte, in bits: a
// literal's code; a match's codes shared evenly by the bytes it covers; each
// section's header shared by the bytes of its section. The sum is the bit
// length of lh5_encode(input), which tells a caller what lh5 makes of each
// part of what it hands over.
std::vector<float> lh5_byte_bits(std::span<const uint8_t> input);

}  // namespace veyrand
