// The form of an update stream in a package of METHOD_ZSTD_PREFIXED: its
// first byte says how the rest rebuilds the new version. A delta stream
// reads the installed file front to back alone; a prefix frame is one zstd
// frame (without its magic number) decoded with the installed file's bytes
// as its prefix, so that the new version may refer to any byte of the old.
// The installer holds the installed file and the new version together for
// a frame, so the builder writes one only where both fit in
// PREFIX_SPAN_MAX, and never for an entry with a kept region; every other
// stream stays a delta stream.
#ifndef VEYRAND_FORMAT_STREAM_FORM_H
#define VEYRAND_FORMAT_STREAM_FORM_H

#include <stdint.h>

const uint8_t FORM_DELTA = 0;         // the delta stream of format/delta_ops.h follows
const uint8_t FORM_PREFIX_FRAME = 1;  // a magicless zstd frame follows

// The window of a prefix frame is at most 2^PREFIX_WINDOW_LOG_MAX bytes,
// and the installed file and the new version hold PREFIX_SPAN_MAX bytes
// at most between them.
const uint8_t PREFIX_WINDOW_LOG_MAX = 26;
const uint32_t PREFIX_SPAN_MAX = (uint32_t)1 << PREFIX_WINDOW_LOG_MAX;

// Whether a frame can rebuild a file of new_size bytes from an installed
// one of old_size bytes within the installer's span.
inline bool prefix_frame_fits(uint32_t old_size, uint32_t new_size)
{
    return old_size <= PREFIX_SPAN_MAX && new_size <= PREFIX_SPAN_MAX - old_size;
}

#endif
