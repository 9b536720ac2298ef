// The delta operations of an update entry, carried out from the installed
// file and the block stream into the output.
#ifndef VEYRAND_UPDATE_DELTA_APPLY_H
#define VEYRAND_UPDATE_DELTA_APPLY_H

#include <stdint.h>

#include "format/records.h"

// Runs the entry's operations, read from the block stream up to their end
// marker or stream_end, the content position where the stream's bytes end
// (the entry's data_end, or an alternative's end), over the installed file
// in source_reader into target_writer, and sets sum to the verification
// checksum of the bytes put. False when the stream copies beyond the
// installed file's end.
bool apply_delta_stream(const EntryRecord& entry, uint32_t stream_end, uint16_t* sum);

#endif
