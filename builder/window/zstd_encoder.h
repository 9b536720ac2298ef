// The zstd encoder of content blocks for the host stubs: one frame over the
// whole content stream, its window chosen by the stream's size up to the
// one the stubs' decoder holds, so that each entry's data may refer to the
// entries before it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace veyrand::window {

// The window's log that a content stream of content_size bytes is packed
// with: just enough to hold it, from 2^ZSTD_WINDOW_LOG_MIN to
// 2^ZSTD_WINDOW_LOG_MAX.
uint8_t zstd_window_log(uint64_t content_size);

// Packs a stream of about content_size bytes (the size chooses the window
// and the search) that arrives piece by piece.
// Its memory depends on the window alone (at most about 250 MiB for the
// largest), never on the stream's length, and its bytes on nothing but the
// stream: the same on every system and with any number of threads.
class ZstdStreamEncoder {
public:
    using Sink = std::function<void(std::span<const uint8_t>)>;

    ZstdStreamEncoder(Sink sink, uint64_t content_size);
    ~ZstdStreamEncoder();
    ZstdStreamEncoder(const ZstdStreamEncoder&) = delete;
    ZstdStreamEncoder& operator=(const ZstdStreamEncoder&) = delete;

    void write(std::span<const uint8_t> bytes);
    // Ends the frame; returns the packed size. Nothing may be written after it.
    uint64_t finish();

    uint64_t bytes_in() const { return bytes_in_; }

private:
    struct Context;
    void pass(std::span<const uint8_t> bytes, bool end);

    Sink sink_;
    std::unique_ptr<Context> context_;
    uint64_t bytes_in_ = 0;
    uint64_t bytes_out_ = 0;
};

// The window's log a zstd frame asks for; 0 when the bytes start no frame.
uint8_t zstd_frame_window_log(std::span<const uint8_t> frame);

}  // namespace veyrand::window
