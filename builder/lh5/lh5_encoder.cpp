// Placeholder until the lh5 encoder lands: no packed form is offered, so
// every block is stored.
#include "lh5/lh5_encoder.h"

namespace veyrand {

std::vector<uint8_t> lh5_encode(std::span<const uint8_t>) { return {}; }

}  // namespace veyrand
