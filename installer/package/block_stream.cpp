// The block stream never reads past its block: a stored block's content is
// its packed_size bytes, a packed block's its unpacked_size, and once the
// content is used up next_byte gives zeros without touching the file or the
// decoder.
#include "package/block_stream.h"

#include "base/text.h"
#include "format/records.h"
#include "package/block_decoder.h"
#include "package/window_block.h"
#include "platform/window_decoder.h"

BlockStream block_stream;

// Takes the next count bytes of the block's input; fewer at its end.
static uint16_t read_input(uint8_t* destination, uint16_t count)
{
    BlockStream& s = block_stream;
    if (s.memory == 0)
        return read_handle(s.file, destination, count);
    uint16_t n = s.memory_left < count ? (uint16_t)s.memory_left : count;
    copy_bytes(destination, s.memory, n);
    s.memory += n;
    s.memory_left -= n;
    return n;
}

// Reads the header at the input's place and prepares the content.
static void begin_block(uint32_t method)
{
    BlockStream& s = block_stream;
    // The header goes into the decode buffer as scratch; the first refill
    // overwrites it. A short read leaves zeros: an empty stored block.
    for (uint16_t i = 0; i < sizeof(BlockHeader); i++)
        s.decode_buffer[i] = 0;
    s.failed = read_input(s.decode_buffer, sizeof(BlockHeader)) != sizeof(BlockHeader);
    s.packed_remaining = read_le32(s.decode_buffer);
    s.unpacked_size = read_le32(s.decode_buffer + 4);
    s.content_size = s.unpacked_size != 0 ? s.unpacked_size : s.packed_remaining;
    s.position = 0;
    s.decode_index = STREAM_BUFFER_SIZE;
    s.decode_limit = STREAM_BUFFER_SIZE;
    s.input_index = STREAM_BUFFER_SIZE;
    s.windowed = WINDOW_DECODER_CARRIED && method != METHOD_LH5;
    s.stream_forms = WINDOW_DECODER_CARRIED && method_has_stream_forms(method);
    if (s.failed)
        s.content_size = 0;
    else if (WINDOW_DECODER_CARRIED && s.unpacked_size != 0 && s.windowed)
        start_window_block();
    else if (s.unpacked_size != 0)
        start_decoding();
}

void start_block(DosHandle file, uint32_t method)
{
    BlockStream& s = block_stream;
    s.file = file;
    s.memory = 0;
    s.memory_left = 0;
    begin_block(method);
}

void start_block_at(DosHandle file, uint32_t offset, uint32_t method)
{
    bool arrived = seek_handle(file, offset, SEEK_FROM_START) == offset;
    start_block(file, method);
    if (!arrived) {
        block_stream.failed = true;
        block_stream.content_size = 0;
    }
}

void start_block_in_memory(const uint8_t* installer_bytes, uint32_t size, uint32_t offset,
                           uint32_t method)
{
    BlockStream& s = block_stream;
    s.file = NO_HANDLE;
    bool inside = offset <= size;
    s.memory = installer_bytes + (inside ? offset : size);
    s.memory_left = inside ? size - offset : 0;
    begin_block(method);
}

// Fills decode_buffer with the next chunk: up to 8192 bytes, fewer only for
// the content's last chunk, so chunk k stands at positions 8192 * k onward.
static void refill_decode_buffer(uint16_t count)
{
    BlockStream& s = block_stream;
    if (s.unpacked_size == 0) {
        if (read_input(s.decode_buffer, count) != count)
            s.failed = true;
        s.packed_remaining -= count;
    } else if (WINDOW_DECODER_CARRIED && s.windowed) {
        decode_window_chunk(count);
    } else {
        decode_chunk(count);
    }
    s.decode_index = 0;
    s.decode_limit = count;
    // A chunk made from bytes that never arrived is not delivered: the
    // content ends before it.
    if (s.failed) {
        s.decode_limit = 0;
        s.content_size = s.position;
    }
}

uint8_t next_byte_refill()
{
    BlockStream& s = block_stream;
    if (s.position >= s.content_size)
        return 0;
    uint32_t left = s.content_size - s.position;
    refill_decode_buffer(left < STREAM_BUFFER_SIZE ? (uint16_t)left : STREAM_BUFFER_SIZE);
    if (s.decode_limit == 0)
        return 0;
    s.position++;
    return s.decode_buffer[s.decode_index++];
}

void read_bytes(void* destination, uint16_t count)
{
    uint8_t* d = (uint8_t*)destination;
    for (uint16_t i = 0; i < count; i++)
        d[i] = next_byte();
}

void skip_to(uint32_t target)
{
    BlockStream& s = block_stream;
    uint32_t end = target < s.content_size ? target : s.content_size;
    // A failed read ends the content early, inside the skip.
    while (s.position < end && s.position < s.content_size) {
        uint32_t buffered = (uint32_t)(s.decode_limit - s.decode_index);
        uint32_t wanted = end - s.position;
        if (buffered == 0) {
            next_byte();
            continue;
        }
        uint32_t n = buffered < wanted ? buffered : wanted;
        s.decode_index += (uint16_t)n;
        s.position += n;
    }
}

bool fill_packed_input()
{
    BlockStream& s = block_stream;
    const uint8_t* run;
    if (waiting_packed_bytes(&run) != 0)
        return true;
    if (s.packed_remaining == 0 || s.failed)
        return false;
    uint16_t count = s.packed_remaining < STREAM_BUFFER_SIZE ? (uint16_t)s.packed_remaining
                                                             : STREAM_BUFFER_SIZE;
    if (read_input(s.input_buffer, count) != count) {
        s.failed = true;
        s.packed_remaining = 0;
        return false;
    }
    s.input_index = 0;
    return true;
}

uint8_t next_packed_byte_refill()
{
    BlockStream& s = block_stream;
    if (s.packed_remaining == 0)
        return 0;
    uint16_t count = s.packed_remaining < STREAM_BUFFER_SIZE ? (uint16_t)s.packed_remaining
                                                             : STREAM_BUFFER_SIZE;
    if (read_input(s.input_buffer, count) != count) {
        // The decoder goes on with zero bits; what it makes is not delivered.
        s.failed = true;
        s.packed_remaining = 0;
        return 0;
    }
    s.input_index = 0;
    s.packed_remaining--;
    return s.input_buffer[s.input_index++];
}
