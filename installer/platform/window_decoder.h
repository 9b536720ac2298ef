// The large-window decoder that host installers carry for content blocks
// packed by METHOD_ZSTD or METHOD_ZSTD_PREFIXED and for the prefix frames
// of update streams: a library's decoder over fixed storage of its own,
// reached through these calls alone. The MS-DOS stub carries none, and
// reads no such package.
#ifndef VEYRAND_PLATFORM_WINDOW_DECODER_H
#define VEYRAND_PLATFORM_WINDOW_DECODER_H

#include <stdint.h>

// The largest window the decoder holds, 2^WINDOW_DECODER_LOG bytes: as
// large as any a content block may ask for (format/packing.h).
const uint8_t WINDOW_DECODER_LOG = 25;
// The largest window a prefix frame may ask for, and the span the frame is
// decoded in: as large as format/stream_form.h lets them be.
const uint8_t PREFIXED_DECODER_LOG = 26;
const uint32_t PREFIXED_SPAN_SIZE = (uint32_t)1 << PREFIXED_DECODER_LOG;

struct WindowDecoder {
    // Readies the decoder for a new block. False when it cannot be readied.
    bool (*begin)();
    // Decodes packed bytes from in (in_size of them) into out (out_size),
    // going on where the last call stopped; *in_used and *out_made tell how
    // many it took and made. False when the packed bytes are damaged.
    bool (*run)(const uint8_t* in, uint32_t in_size, uint32_t* in_used, uint8_t* out,
                uint32_t out_size, uint32_t* out_made);

    // A prefix frame is decoded by a second decoder of its own, while the
    // first one stands in the middle of the content block, into the span:
    // fixed storage of PREFIXED_SPAN_SIZE bytes that the caller fills with
    // the installed file's bytes and that then takes the new version right
    // behind them.
    uint8_t* span;
    // Readies the second decoder for a frame whose prefix is the span's
    // first prefix_size bytes and whose output goes behind them, out_size
    // bytes at most (prefix_size + out_size <= PREFIXED_SPAN_SIZE). False when it
    // cannot be readied.
    bool (*begin_prefixed)(uint32_t prefix_size, uint32_t out_size);
    // Decodes the frame's packed bytes from in, going on where the last
    // call stopped; *in_used tells how many it took, *out_made how many
    // bytes of output stand in the span in all, *ended whether the frame
    // is whole. False when the frame is damaged, asks for a window beyond
    // 2^PREFIXED_DECODER_LOG, refers before the prefix's start or makes
    // more than out_size bytes.
    bool (*run_prefixed)(const uint8_t* in, uint32_t in_size, uint32_t* in_used, uint32_t* out_made,
                         bool* ended);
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
