#include "package/window_block.h"

#include "format/packing.h"
#include "package/block_stream.h"
#include "platform/window_decoder.h"

static_assert(WINDOW_DECODER_LOG == ZSTD_WINDOW_LOG_MAX,
              "the decoder holds the largest window a block may ask for");

const WindowDecoder* window_decoder;

void start_window_block()
{
    BlockStream& s = block_stream;
    if (window_decoder == 0 || !window_decoder->begin()) {
        s.failed = true;
        s.content_size = 0;
    }
}

// Each turn either takes packed bytes or makes decoded ones, or the block
// has failed: the decoder stops making progress only at the end of its
// input or on damage, so the loop ends within one turn per packed byte and
// per decoded byte. Once the packed bytes are used up the decoder is still
// asked, with no input, for what it holds decoded.
void decode_window_chunk(uint16_t count)
{
    BlockStream& s = block_stream;
    uint16_t made = 0;
    while (made < count && !s.failed) {
        fill_packed_input();
        const uint8_t* run;
        uint16_t waiting = waiting_packed_bytes(&run);
        uint32_t used = 0, produced = 0;
        bool whole = window_decoder->run(run, waiting, &used, s.decode_buffer + made,
                                         (uint32_t)(count - made), &produced);
        take_packed_bytes_before(run + used);
        made = (uint16_t)(made + produced);
        if (!whole || (used == 0 && produced == 0))
            s.failed = true;
    }
}
