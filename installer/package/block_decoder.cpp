// Placeholder until the lh5 decoder lands: packed blocks decode to zeros.
#include "package/block_decoder.h"
#include "package/block_stream.h"

void start_decoding() {}

void decode_chunk(uint16_t count)
{
    for (uint16_t i = 0; i < count; i++)
        block_stream.decode_buffer[i] = 0;
}
