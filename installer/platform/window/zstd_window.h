// The zstd decoder behind the window decoder's calls, for the host stubs,
// the builder's reading of installers and the tests.
#ifndef VEYRAND_PLATFORM_WINDOW_ZSTD_WINDOW_H
#define VEYRAND_PLATFORM_WINDOW_ZSTD_WINDOW_H

#include <stddef.h>

#include "platform/window_decoder.h"

extern const WindowDecoder zstd_window_decoder;

// The bytes of fixed storage the decoder owns: its window of
// 2^WINDOW_DECODER_LOG bytes and the library's context and buffers.
size_t zstd_window_storage_size();
// What the library says a decoder of that window needs; never more than
// the storage.
size_t zstd_window_storage_needed();

#endif
