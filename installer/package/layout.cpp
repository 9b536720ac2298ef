#include "package/layout.h"

#include "package/block_stream.h"
#include "platform/window_decoder.h"

MessageTable message_table;

// The installer the blocks are looked for in: its file through the DOS
// layer, or its bytes in memory when bytes is not null.
struct InstallerBytes {
    DosHandle file;
    const uint8_t* bytes;
    uint32_t size;
};

static bool read_u32_at(const InstallerBytes& in, uint32_t offset, uint32_t* value)
{
    uint8_t bytes[4];
    if (in.bytes != 0) {
        if (offset > in.size || in.size - offset < 4)
            return false;
        *value = read_le32(in.bytes + offset);
        return true;
    }
    seek_handle(in.file, offset, SEEK_FROM_START);
    if (read_handle(in.file, bytes, 4) != 4)
        return false;
    *value = read_le32(bytes);
    return true;
}

// Where the blocks end: the file's end, or the packing trailer's start when
// the file ends with one that names a method this installer decodes.
static bool find_blocks_end(const InstallerBytes& in, uint32_t* end, uint32_t* method)
{
    uint32_t last = 0;
    *end = in.size;
    *method = METHOD_LH5;
    if (in.size < sizeof(PackingTrailer) || !read_u32_at(in, in.size - 4, &last))
        return false;
    if (last != PACKING_MARK || !WINDOW_DECODER_CARRIED)
        return true;
    *end = in.size - (uint32_t)sizeof(PackingTrailer);
    return read_u32_at(in, *end, method) && is_window_method(*method) && window_decoder != 0;
}

// The blocks end with the content block, whose trailing_size is their last
// four bytes; the message block stands right before it. Every offset is
// checked against the file before it is used, and each block's header must
// repeat the trailing_size that led to it.
static bool follow_trailers(const InstallerBytes& in, BlockOffsets* offsets)
{
    uint32_t end = 0;
    if (!find_blocks_end(in, &end, &offsets->content_method))
        return false;
    if (end < 2 * BLOCK_FRAME_SIZE)
        return false;
    uint32_t content_packed = 0;
    if (!read_u32_at(in, end - 4, &content_packed) || content_packed > end - 2 * BLOCK_FRAME_SIZE)
        return false;
    uint32_t content_offset = end - content_packed - BLOCK_FRAME_SIZE;
    uint32_t message_packed = 0;
    if (!read_u32_at(in, content_offset - 4, &message_packed) ||
        message_packed > content_offset - BLOCK_FRAME_SIZE)
        return false;
    uint32_t message_offset = content_offset - message_packed - BLOCK_FRAME_SIZE;
    uint32_t header_size = 0;
    if (!read_u32_at(in, content_offset, &header_size) || header_size != content_packed)
        return false;
    if (!read_u32_at(in, message_offset, &header_size) || header_size != message_packed)
        return false;
    offsets->message_offset = message_offset;
    offsets->content_offset = content_offset;
    return true;
}

bool find_blocks(DosHandle file, BlockOffsets* offsets)
{
    InstallerBytes in = {file, 0, seek_handle(file, 0, SEEK_FROM_END)};
    if (!follow_trailers(in, offsets))
        return false;
    seek_handle(file, offsets->message_offset, SEEK_FROM_START);
    return true;
}

bool find_blocks_in_memory(const uint8_t* installer_bytes, uint32_t size, BlockOffsets* offsets)
{
    InstallerBytes in = {NO_HANDLE, installer_bytes, size};
    return follow_trailers(in, offsets);
}

bool load_message_table()
{
    MessageTable& t = message_table;
    uint16_t fill = 0;
    for (uint16_t i = 0; i < MESSAGE_COUNT; i++) {
        t.start[i] = fill;
        uint8_t byte;
        do {
            if (fill == MESSAGE_POOL_SIZE || block_stream.position >= block_stream.content_size)
                return false;
            byte = next_byte();
            t.pool[fill++] = (char)byte;
        } while (byte != 0);
    }
    t.start[MESSAGE_COUNT] = fill;
    return true;
}
