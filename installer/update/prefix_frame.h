// The prefix frame of an update entry (format/stream_form.h), decoded with
// the installed file as its prefix into the output.
#ifndef VEYRAND_UPDATE_PREFIX_FRAME_H
#define VEYRAND_UPDATE_PREFIX_FRAME_H

#include <stdint.h>

#include "format/records.h"

// Reads the open installed file in source_reader whole into the window
// decoder's span, decodes the frame that the block stream holds from its
// position up to stream_end behind it, and puts the new version through
// target_writer, setting sum to the verification checksum of the bytes
// put. False when the installed file and the new version do not fit in the
// span together, the entry keeps a region, the file reads short, or the
// frame is damaged, cut short or makes other than the entry's new_size
// bytes.
bool apply_prefix_frame(const EntryRecord& entry, uint32_t stream_end, uint16_t* sum);

#endif
