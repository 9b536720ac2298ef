// The operations of a delta stream, as the installer reads them: the top
// two bits of an operation byte name it, the low six give a count of 1 to
// 63, or 0 when a 16-bit little-endian count follows; an extended count of
// 0 ends the stream.
#pragma once

#include <cstdint>

#include "format/delta_ops.h"

namespace veyrand {

// The longest count in the operation byte itself and in the extended form.
constexpr uint32_t SHORT_COUNT_MAX = OP_SHORT_COUNT_MAX;
constexpr uint32_t EXTENDED_COUNT_MAX = OP_EXTENDED_COUNT_MAX;

}  // namespace veyrand
