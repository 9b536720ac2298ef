// The extra-data item of an update with other old versions: a row and a
// stream for each version the installer can tell apart.
#pragma once

#include <span>

#include "compare/wanted_entries.h"
#include "format/records.h"
#include "report/findings.h"
#include "report/summary.h"

namespace veyrand::plan {

// The item for w's other old versions, each with its checksum, size and a
// stream of its own, replayed like the entry's own before it is packed. A
// version the installer could not tell apart from the entry's own, the new
// one or another alternative is left out, and a file of it is refused as of
// neither version. With stream_forms each stream begins with its form
// byte, and may be a prefix frame (window/prefix_frame.h).
delta::Bytes alternatives_item(const compare::Wanted& w, const EntryRecord& record,
                               std::span<const uint8_t> new_bytes, report::BuildSummary& summary,
                               report::Diagnostics& diagnostics, bool stream_forms = false);

}  // namespace veyrand::plan
