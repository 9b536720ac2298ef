// The lh5 block decoder: unpacks a packed block chunk by chunk straight into
// the block stream's decode buffer, which is also its 8 KiB window.
//
// A packed block is a run of coding sections. Each section sends a 16-bit
// symbol count and three static Huffman codes by their code lengths: the
// bit-length code (which codes the symbol code's lengths), the symbol code
// (literal bytes 0 to 255, match lengths 3 to 256 as 256 to 509) and the
// position code (classes of match distances). The packed bytes carry no end
// marker: the stream stops asking once it has the block's bytes.
#ifndef VEYRAND_PACKAGE_BLOCK_DECODER_H
#define VEYRAND_PACKAGE_BLOCK_DECODER_H

#include <stdint.h>

#include "base/text.h"
#include "format/lh5_format.h"

const uint8_t SYMBOL_TABLE_BITS = 11;
const uint8_t SMALL_TABLE_BITS = 8;
// Tree nodes of every code are numbered from its alphabet size up, and a
// code of n symbols has at most n - 1 nodes: the symbol code needs at most
// this many numbers.
const uint16_t CHILD_COUNT = 2 * SYMBOL_COUNT - 1;
// The child arrays hold the symbol code's nodes from slot 0, and those of
// the small code being built or used (the bit-length code, then the
// position code, never both at once) after them.
const uint16_t SYMBOL_NODES = SYMBOL_COUNT - 1;
const uint16_t SMALL_NODES = BITLEN_COUNT - 1;
const uint16_t NODE_COUNT = SYMBOL_NODES + SMALL_NODES;
static_assert(POSITION_COUNT <= BITLEN_COUNT, "the position code's nodes fit the small ones'");

// The parts of a lookup table entry. The length is in the low bits, where
// a shift of the bit reader takes it as it stands, and an entry below
// LITERAL_ENTRY_END is a literal whose code the table resolves, told by one
// comparison.
const uint16_t LENGTH_MASK = 0x001F;  // a symbol's code length (0 to 16)
const uint8_t NUMBER_SHIFT = 5;       // the symbol or node number above it
const uint16_t NUMBER_MASK = 0x03FF;  // the number's bits, once shifted down
const uint16_t TREE_ENTRY = 0x8000;   // set: the number is the root node of a tree
const uint16_t LITERAL_ENTRY_END = LITERAL_COUNT << NUMBER_SHIFT;
static_assert(MAX_CODE_LENGTH <= LENGTH_MASK, "lengths fit an entry");
static_assert(CHILD_COUNT <= NUMBER_MASK + 1, "node numbers fit an entry");
static_assert((NUMBER_MASK << NUMBER_SHIFT | LENGTH_MASK) < TREE_ENTRY,
              "a symbol's entry never looks like a tree's");

// The symbol or node number of a table entry.
inline uint16_t entry_number(uint16_t entry)
{
    return (uint16_t)(entry >> NUMBER_SHIFT & NUMBER_MASK);
}

struct BlockDecoder {
    // Bit reader. Between calls of decode_chunk these two are the whole
    // reader; while a chunk is decoded a register copy of them is worked on.
    // Its 16 high bits are the reader's bit buffer, the bits a code is
    // looked up by.
    uint32_t bit_window;  // the next bit_count packed bits from bit 31 down; below them the
                          // packed bits that follow, as far as taken, or zeros
    uint8_t bit_count;    // 16 to 31

    // Coding section.
    uint16_t symbols_left;  // symbols still to read in the section, mod 2^16; 0: a section header
                            // comes next

    // Unfinished match.
    uint16_t match_left;  // bytes of the match still to copy, 0 to 256; 0: none
    uint16_t copy_index;  // window place of the match's next source byte, 0 to 8191

    // Code lengths, each 0 (symbol unused) to 16.
    uint8_t symbol_lengths[SYMBOL_COUNT];
    uint8_t
        small_lengths[BITLEN_COUNT];  // the bit-length code's, then the position code's (first 14)

    // Lookup by the first 11 or 8 bits. An entry is either a symbol with its
    // code length, symbol * 2^5 + length, or, with TREE_ENTRY set, the root
    // node of the tree that the following bits walk. Every symbol or node
    // number in the tables and the child arrays is below CHILD_COUNT.
    // Aligned for the fills, which store two entries at a time. The small
    // table holds the bit-length code, then the position code.
    alignas(4) uint16_t symbol_table[1 << SYMBOL_TABLE_BITS];
    alignas(4) uint16_t small_table[1 << SMALL_TABLE_BITS];

    // Tree nodes of all three codes: the node or symbol reached from node x
    // of a code of n symbols by a 0 bit (left) or a 1 bit (right), in slot
    // node_slot(x, n).
    uint16_t left_child[NODE_COUNT];
    uint16_t right_child[NODE_COUNT];
};

static_assert(CHILD_COUNT == 1019, "tree nodes of the symbol code");
static_assert(sizeof(BlockDecoder::symbol_table) == 2048 * sizeof(uint16_t),
              "11-bit symbol lookup");
static_assert(sizeof(BlockDecoder::small_table) == 256 * sizeof(uint16_t), "8-bit small lookup");
static_assert(sizeof(BlockDecoder::left_child) == 527 * sizeof(uint16_t), "child arrays");
static_assert(sizeof(BlockDecoder) < 8 * 1024, "the decoder's storage stays near 7 KiB");

// The slot of the child arrays for node x of a code of n symbols.
inline uint16_t node_slot(uint16_t x, uint16_t n)
{
    return (uint16_t)(x - n + (n == SYMBOL_COUNT ? 0 : SYMBOL_NODES));
}

extern BlockDecoder block_decoder;

// Zeroes the decoder's storage, as a fresh process has it.
inline void reset_block_decoder() { fill_zero(&block_decoder, sizeof block_decoder); }

// Called by start_block for a packed block once the stream's packed bytes
// are counted and its input buffer is empty: resets the bit reader (taking
// the first two packed bytes) and the section and match state. The code
// tables, the copy index and the window are left as they are.
void start_decoding();
// Writes exactly count (1 to 8192) decoded bytes into the stream's
// decode_buffer from place 0, going on where the previous call stopped.
void decode_chunk(uint16_t count);

#endif
