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

}  // namespace veyrand
