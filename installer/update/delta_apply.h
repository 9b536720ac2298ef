// The delta operations of an update entry, carried out from the installed
// file and the block stream into the output.
#ifndef VEYRAND_UPDATE_DELTA_APPLY_H
#define VEYRAND_UPDATE_DELTA_APPLY_H

#include <stdint.h>

#include "package/records.h"

// Runs the entry's operations, read from the block stream up to its end
// marker, over the installed file in source_reader into target_writer, and
// sets sum to the verification checksum of the bytes put. False when the
// stream copies beyond the installed file's end.
bool apply_delta_stream(const EntryRecord& entry, uint16_t* sum);

#endif
