// What the content block's encoder and the prefix frames' share of zstd:
// its errors as exceptions, the window that covers a size, and one search
// whose match tables are capped.
#pragma once

#include <zstd.h>

#include <cstddef>
#include <cstdint>

namespace veyrand::window {

// Throws std::runtime_error where result is one of zstd's errors.
void check_zstd(size_t result);

// The least log from low up to high whose power of two holds size bytes;
// high where none does.
unsigned log_covering(uint64_t size, unsigned low, unsigned high);

// Level's search for size bytes behind prefix bytes, over a window of
// 2^window_log, its match tables capped so that the largest window's
// encoder stays near 250 MiB: 2^24 hash heads and 2^25 tree nodes of 4
// bytes.
void set_capped_search(ZSTD_CCtx* c, int level, unsigned window_log, uint64_t size,
                       uint64_t prefix);

}  // namespace veyrand::window
