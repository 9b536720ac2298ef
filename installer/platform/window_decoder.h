// The large-window decoder that host installers carry for content blocks
// packed by METHOD_ZSTD: a library's decoder over fixed storage of its own,
// reached through these two calls alone. The MS-DOS stub carries none, and
// reads no such package.
#ifndef VEYRAND_PLATFORM_WINDOW_DECODER_H
#define VEYRAND_PLATFORM_WINDOW_DECODER_H

#include <stdint.h>

// The largest window the decoder holds, 2^WINDOW_DECODER_LOG bytes: as
// large as any a content block may ask for (format/packing.h).
const uint8_t WINDOW_DECODER_LOG = 25;

struct WindowDecoder {
    // Readies the decoder for a new block. False when it cannot be readied.
    bool (*begin)();
    // Decodes packed bytes from in (in_size of them) into out (out_size),
    // going on where the last call stopped; *in_used and *out_made tell how
    // many it took and made. False when the packed bytes are damaged.
    bool (*run)(const uint8_t* in, uint32_t in_size, uint32_t* in_used, uint8_t* out,
                uint32_t out_size, uint32_t* out_made);
};

// The decoder this installer carries; none (null) unless its start gave one.
extern const WindowDecoder* window_decoder;

// The MS-DOS stub never carries one, so none of the method's reading is
// compiled into it: its reader takes a package of the method for one of
// another writer, which leads outside the file.
#ifdef VEYRAND_MSDOS
const bool WINDOW_DECODER_CARRIED = false;
#else
const bool WINDOW_DECODER_CARRIED = true;
#endif

#endif
