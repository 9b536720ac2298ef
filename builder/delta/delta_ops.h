// The operations of a delta stream: the top two bits of an operation byte
// name it, the low six give a count of 1 to 63, or 0 when a 16-bit
// little-endian count follows; an extended count of 0 ends the stream.
#pragma once

#include <cstdint>

namespace veyrand {

constexpr uint8_t OP_MASK = 0xC0;
constexpr uint8_t OP_COUNT_MASK = 0x3F;
constexpr uint8_t OP_SKIP = 0x00;
constexpr uint8_t OP_COPY = 0x40;
constexpr uint8_t OP_INSERT = 0x80;
constexpr uint8_t OP_REPLACE = 0xC0;

// The longest count in the operation byte itself and in the extended form.
constexpr uint32_t SHORT_COUNT_MAX = 63;
constexpr uint32_t EXTENDED_COUNT_MAX = 65535;

}  // namespace veyrand
