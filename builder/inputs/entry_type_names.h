// The names of the entry types, as the manifest takes them and the builder's
// commands show them.
#pragma once

#include <cstdint>
#include <string>

namespace veyrand::inputs {

// "update", "add", ...; "type N" for others.
std::string entry_type_name(uint8_t type);

}  // namespace veyrand::inputs
