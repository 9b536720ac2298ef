// Rebuilding an installed file into a verified temporary file from its
// delta stream and its kept region.
#ifndef VEYRAND_UPDATE_REBUILD_H
#define VEYRAND_UPDATE_REBUILD_H

#include <stdint.h>

#include "update/entry_step.h"

// Builds the new version of the entry's installed file, identified as an
// old version, in the entry's temporary file names.built, with
// the block stream at the start of that version's delta stream, whose bytes
// end at stream_end. True when it was stored in full and passed its
// checksum; otherwise no temporary file is left.
bool rebuild_installed_file(const EntryStep& step, uint32_t stream_end);
// The same for an entry whose installed file is missing, from the stream
// of the old version that lacks it: a stream made against no file, which
// copies nothing.
bool build_missing_file(const EntryStep& step, uint32_t stream_end);

#endif
