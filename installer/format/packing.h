// How a package's content block is packed, where it is packed by a method
// beyond lh5. Such a package ends with the packing trailer, behind the
// content block's trailing_size: the method, then PACKING_MARK, a value no
// trailing_size can take (a block and its frame never fill the whole 4 GiB
// a file can hold), so that a reader that knows only lh5 finds no package
// in it and refuses it before it changes anything. An lh5 package ends with
// its content block's trailing_size, as it always has.
#ifndef VEYRAND_FORMAT_PACKING_H
#define VEYRAND_FORMAT_PACKING_H

#include <stddef.h>
#include <stdint.h>

const uint32_t PACKING_MARK = 0xFFFFFFFF;

// The methods of a content block. The message block is always lh5 or stored.
const uint32_t METHOD_LH5 = 0;  // never written in a trailer: no trailer says lh5
// One zstd frame over the whole content stream, its window at most
// 2^ZSTD_WINDOW_LOG_MAX bytes, so that the data of every entry can refer to
// that of the entries before it.
const uint32_t METHOD_ZSTD = 1;
// The content block as METHOD_ZSTD (or stored, the trailer kept), and every
// update stream (an entry's own data, each alternative's stream) begins
// with its form byte (format/stream_form.h): a delta stream, or a frame
// decoded with the installed file as its prefix.
const uint32_t METHOD_ZSTD_PREFIXED = 2;

// The update streams of a package of this method begin with a form byte.
inline bool method_has_stream_forms(uint32_t method) { return method == METHOD_ZSTD_PREFIXED; }
// The methods whose content block the window decoder reads.
inline bool is_window_method(uint32_t method)
{
    return method == METHOD_ZSTD || method == METHOD_ZSTD_PREFIXED;
}

// The largest window a zstd content block asks for: the decoder's memory,
// fixed in the host stub, is this and about 0.4 MiB more. The builder
// chooses the window by the content's size, up to this.
const uint8_t ZSTD_WINDOW_LOG_MAX = 25;
const uint8_t ZSTD_WINDOW_LOG_MIN = 10;

#pragma pack(push, 1)
struct PackingTrailer {
    uint32_t method;  // METHOD_ZSTD or METHOD_ZSTD_PREFIXED; another value: a package this
                      // installer cannot read
    uint32_t mark;    // PACKING_MARK
};
#pragma pack(pop)

static_assert(sizeof(PackingTrailer) == 8, "PackingTrailer is 8 bytes");
static_assert(offsetof(PackingTrailer, mark) == 4, "the mark is the file's last four bytes");

#endif
