// A content block packed by METHOD_ZSTD, read through the window decoder the
// installer carries: the block stream hands it the packed bytes from its
// input buffer and takes the decoded chunks into its decode buffer, as it
// does with lh5.
#ifndef VEYRAND_PACKAGE_WINDOW_BLOCK_H
#define VEYRAND_PACKAGE_WINDOW_BLOCK_H

#include <stdint.h>

// Called by start_block for a packed block of the method: readies the
// decoder, or fails the block (its content empty) when there is none.
void start_window_block();
// Writes exactly count (1 to 8192) decoded bytes into the stream's
// decode_buffer from place 0; fails the stream when the packed bytes end
// or are damaged before they give that many.
void decode_window_chunk(uint16_t count);

#endif
