// Rebuilding an installed file into a verified temporary file from its
// delta stream and its kept region.
#ifndef VEYRAND_UPDATE_REBUILD_H
#define VEYRAND_UPDATE_REBUILD_H

#include <stdint.h>

#include "format/records.h"

// Builds the new version of the entry's installed file, identified as an
// old version, in the entry's temporary file temporary_file.built, with
// the block stream at the start of that version's delta stream, whose bytes
// end at stream_end. True when it was stored in full and passed its
// checksum; otherwise no temporary file is left.
bool rebuild_installed_file(const EntryRecord& entry, uint32_t stream_end, uint8_t set_file_times);
// The same for an entry whose installed file is missing, from the stream
// of the old version that lacks it: a stream made against no file, which
// copies nothing.
bool build_missing_file(const EntryRecord& entry, uint32_t stream_end, uint8_t set_file_times);

#endif
