// The list command: what an installer's package holds, described for
// people and for scripts.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/package_view.h"

namespace veyrand::inspect {

std::string describe_text(const PackageView& view, const std::string& path);
std::string describe_json(const PackageView& view, const std::string& path);

// A DOS packed date and time as "YYYY-MM-DD HH:MM:SS".
std::string dos_timestamp(uint16_t date, uint16_t time);

}  // namespace veyrand::inspect
