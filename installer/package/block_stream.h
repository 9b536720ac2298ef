// The forward reader of one framed block of an installer: a stored block's
// bytes as they stand, a packed block's through the block decoder, one byte
// at a time with a 32-bit position. The installer reads its own file; the
// builder reads an installer whose bytes it holds in memory.
#ifndef VEYRAND_PACKAGE_BLOCK_STREAM_H
#define VEYRAND_PACKAGE_BLOCK_STREAM_H

#include <stdint.h>

#include "base/text.h"
#include "format/packing.h"
#include "platform/dos.h"

const uint16_t STREAM_BUFFER_SIZE = 8192;

struct BlockStream {
    DosHandle file;  // the installer's own file, read at its current position
    // When not null, the block's bytes are read from here instead of file:
    // memory_left bytes of the installer from the next one on.
    const uint8_t* memory;
    uint32_t memory_left;
    uint32_t packed_remaining;  // packed bytes of the block not yet taken from the file
    uint32_t unpacked_size;     // the header's unpacked_size; 0 for a stored block
    uint32_t content_size;      // decoded length: unpacked_size, or packed_size when stored
    uint32_t position;          // decoded bytes delivered since start_block
    uint16_t input_index;       // next packed byte in input_buffer; 8192: empty
    uint16_t decode_index;      // next byte to deliver in decode_buffer
    uint16_t decode_limit;      // bytes of decode_buffer holding content; index == limit: empty
    // A read of the file came short or the block's start was missed: the
    // content ends where that happened, and nothing read since is delivered.
    bool failed;
    // The packed block is one of the window decoder's (METHOD_ZSTD), not lh5.
    bool windowed;
    // The update streams in the content begin with their form byte
    // (METHOD_ZSTD_PREFIXED).
    bool stream_forms;
    uint8_t input_buffer[STREAM_BUFFER_SIZE];
    // Decoded bytes waiting to be delivered; for a packed block also the
    // decoder's window. Chunk k of the content fills it from place 0, so
    // byte i holds position 8192 * k + i once the chunk has reached place i.
    uint8_t decode_buffer[STREAM_BUFFER_SIZE];
};

extern BlockStream block_stream;

// Zeroes the stream's storage, as a fresh process has it.
inline void reset_block_stream() { fill_zero(&block_stream, sizeof block_stream); }

// Begins the block whose BlockHeader is at file's current position; a
// packed block is decoded by method (METHOD_LH5, METHOD_ZSTD or
// METHOD_ZSTD_PREFIXED, which BlockOffsets gives for the content block).
void start_block(DosHandle file, uint32_t method = METHOD_LH5);
// Seeks file to offset and begins the block there; a seek that does not
// arrive there gives an empty, failed block.
void start_block_at(DosHandle file, uint32_t offset, uint32_t method = METHOD_LH5);
// Begins the block at offset of the installer's size bytes in memory. Its
// bytes past the installer's end read short, as past a file's end.
void start_block_in_memory(const uint8_t* installer_bytes, uint32_t size, uint32_t offset,
                           uint32_t method = METHOD_LH5);
// The next content byte; 0, with nothing read, once the content is used up.
uint8_t next_byte_refill();
inline uint8_t next_byte()
{
    BlockStream& s = block_stream;
    if (s.decode_index == s.decode_limit)
        return next_byte_refill();
    s.position++;
    return s.decode_buffer[s.decode_index++];
}
// Lends up to limit of the decoded bytes already waiting, in place: *run
// points at them until the stream is read again, and the position has
// moved past them. Gives 0 when none are waiting; next_byte refills then.
// Lets a reader move whole runs into a buffer of its own.
inline uint16_t lend_decoded_run(const uint8_t** run, uint16_t limit)
{
    BlockStream& s = block_stream;
    uint16_t n = (uint16_t)(s.decode_limit - s.decode_index);
    if (n > limit)
        n = limit;
    *run = s.decode_buffer + s.decode_index;
    s.decode_index = (uint16_t)(s.decode_index + n);
    s.position += n;
    return n;
}
void read_bytes(void* destination, uint16_t count);
// True when length more content bytes follow the position, which never
// passes the content's end.
inline bool content_holds(uint32_t length)
{
    const BlockStream& s = block_stream;
    return length <= s.content_size - s.position;
}
// Drops content bytes until position equals target; stops at the content's end.
void skip_to(uint32_t target);
// For the decoder's bit reader, which takes packed bytes in place while it
// decodes a chunk: *run points at the packed bytes waiting in the input
// buffer, up to its end and the block's last packed byte, until the stream
// is read again. Gives how many; none are taken yet.
inline uint16_t waiting_packed_bytes(const uint8_t** run)
{
    const BlockStream& s = block_stream;
    uint16_t n = (uint16_t)(STREAM_BUFFER_SIZE - s.input_index);
    if (n > s.packed_remaining)
        n = (uint16_t)s.packed_remaining;
    *run = s.input_buffer + s.input_index;
    return n;
}
// Takes the waiting packed bytes before next, a place in the run that
// waiting_packed_bytes gave.
inline void take_packed_bytes_before(const uint8_t* next)
{
    BlockStream& s = block_stream;
    uint16_t index = (uint16_t)(next - s.input_buffer);
    s.packed_remaining -= (uint16_t)(index - s.input_index);
    s.input_index = index;
}
// For the window decoder: reads the block's next packed bytes into the
// input buffer once it holds none. False when none are left or the read
// came short (the stream has failed then).
bool fill_packed_input();
// For the decoder's bit reader: the next packed byte, or 0 once the block's
// packed bytes are used up.
uint8_t next_packed_byte_refill();
inline uint8_t next_packed_byte()
{
    BlockStream& s = block_stream;
    if (s.packed_remaining == 0 || s.input_index == STREAM_BUFFER_SIZE)
        return next_packed_byte_refill();
    s.packed_remaining--;
    return s.input_buffer[s.input_index++];
}

#endif
