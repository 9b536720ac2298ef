#include "window/zstd_encoder.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "format/packing.h"
#include "window/zstd_search.h"

namespace veyrand::window {

namespace {

// Up to this much content the strongest search runs (about 2 MB/s); beyond
// it a lighter one (about 20 MB/s), so that a build of gigabytes ends in
// minutes.
constexpr uint64_t STRONGEST_UP_TO = uint64_t(256) << 20;
constexpr int STRONGEST_LEVEL = 22;
constexpr int LIGHTER_LEVEL = 12;

}  // namespace

uint8_t zstd_window_log(uint64_t content_size)
{
    return uint8_t(log_covering(content_size, ZSTD_WINDOW_LOG_MIN, ZSTD_WINDOW_LOG_MAX));
}

struct ZstdStreamEncoder::Context {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    std::vector<uint8_t> out = std::vector<uint8_t>(ZSTD_CStreamOutSize());
    ~Context() { ZSTD_freeCCtx(cctx); }
};

ZstdStreamEncoder::ZstdStreamEncoder(Sink sink, uint64_t content_size)
    : sink_(std::move(sink)), context_(std::make_unique<Context>())
{
    ZSTD_CCtx* c = context_->cctx;
    if (c == nullptr)
        throw std::runtime_error("zstd: no memory for the encoder");
    int level = content_size <= STRONGEST_UP_TO ? STRONGEST_LEVEL : LIGHTER_LEVEL;
    set_capped_search(c, level, zstd_window_log(content_size), content_size, 0);
    // No checksum of the frame: the integrity record proves its packed
    // bytes before anything changes, and each file is judged by its own
    // length and checksum as it is written, where the frame's would be
    // checked only after the last one, at a cost of 5% of a large file's
    // install.
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 0));
    // The size tunes the search; the frame's header gives the window, which
    // is what the installer's memory follows, so no exact size is promised.
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_srcSizeHint,
                                      int(std::min<uint64_t>(content_size, INT32_MAX))));
}

ZstdStreamEncoder::~ZstdStreamEncoder() = default;

void ZstdStreamEncoder::pass(std::span<const uint8_t> bytes, bool end)
{
    ZSTD_inBuffer in = {bytes.data(), bytes.size(), 0};
    for (;;) {
        ZSTD_outBuffer out = {context_->out.data(), context_->out.size(), 0};
        size_t left = ZSTD_compressStream2(context_->cctx, &out, &in,
                                           end ? ZSTD_e_end : ZSTD_e_continue);
        check_zstd(left);
        if (out.pos != 0) {
            sink_(std::span<const uint8_t>(context_->out.data(), out.pos));
            bytes_out_ += out.pos;
        }
        if (end ? left == 0 : in.pos == in.size)
            return;
    }
}

void ZstdStreamEncoder::write(std::span<const uint8_t> bytes)
{
    bytes_in_ += bytes.size();
    pass(bytes, false);
}

uint64_t ZstdStreamEncoder::finish()
{
    pass({}, true);
    return bytes_out_;
}

uint8_t zstd_frame_window_log(std::span<const uint8_t> frame)
{
    ZSTD_frameHeader header;
    if (ZSTD_getFrameHeader(&header, frame.data(), frame.size()) != 0 ||
        header.frameType != ZSTD_frame || header.windowSize == 0)
        return 0;
    uint8_t log = 0;
    while ((uint64_t(1) << log) < header.windowSize)
        log++;
    return log;
}

}  // namespace veyrand::window
