// Helpers shared by the fuzz targets: framing bytes as blocks and packages,
// and stopping loudly when an invariant of the run does not hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// BlockHeader, the bytes, trailing_size; unpacked_size 0 makes it stored.
Bytes frame(const Bytes& body, uint32_t unpacked_size);
// The standard 35 messages as a stored message block.
Bytes standard_message_block();
uint16_t checksum(const Bytes& bytes);
// Prints what went wrong and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

}  // namespace fuzz
