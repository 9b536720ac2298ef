// Where the two blocks of the package stand in an installer's file,
// and the message table loaded from the message block.
#ifndef VEYRAND_PACKAGE_LAYOUT_H
#define VEYRAND_PACKAGE_LAYOUT_H

#include <stdint.h>

#include "base/text.h"
#include "format/packing.h"
#include "format/records.h"
#include "platform/dos.h"

struct MessageTable {
    char pool[MESSAGE_POOL_SIZE];
    // start[i] is where message i begins in the pool; start[MESSAGE_COUNT]
    // is the end of the last one, so message i is start[i+1]-start[i]-1 long.
    uint16_t start[MESSAGE_COUNT + 1];
};

extern MessageTable message_table;

// Every message empty, as a fresh process has the table.
inline void reset_message_table() { fill_zero(&message_table, sizeof message_table); }

struct BlockOffsets {
    uint32_t message_offset;  // the message block's header
    uint32_t content_offset;  // the content block's header
    uint32_t content_method;  // METHOD_LH5, or the packing trailer's method
};

// Follows the trailer chain at the end of file, from the packing trailer
// when the file ends with one. Returns false when the chain leads outside
// the file, a block's packed_size differs from its trailing_size, or the
// trailer names a method this installer carries no decoder for. The file's
// position is left at the message block.
bool find_blocks(DosHandle file, BlockOffsets* offsets);
// The same over an installer's size bytes held in memory.
bool find_blocks_in_memory(const uint8_t* installer_bytes, uint32_t size, BlockOffsets* offsets);
// Reads the 35 messages from the started message block. Returns false when
// the block's content does not hold them within the pool.
bool load_message_table();

#endif
