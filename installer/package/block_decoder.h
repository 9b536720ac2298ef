// The lh5 block decoder: unpacks a packed block chunk by chunk straight into
// the block stream's decode buffer, which is also its 8 KiB window.
#ifndef VEYRAND_PACKAGE_BLOCK_DECODER_H
#define VEYRAND_PACKAGE_BLOCK_DECODER_H

#include <stdint.h>

// Called by start_block for a packed block once the stream's packed bytes
// are counted and its input buffer is empty: resets the bit reader (taking
// the first two packed bytes) and the section and match state. The code
// tables, the copy index and the window are left as they are.
void start_decoding();
// Writes exactly count (1 to 8192) decoded bytes into the stream's
// decode_buffer from place 0, going on where the previous call stopped.
void decode_chunk(uint16_t count);

#endif
