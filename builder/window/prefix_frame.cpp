#include "window/prefix_frame.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "format/packing.h"
#include "format/stream_form.h"
#include "window/zstd_search.h"

namespace veyrand::window {

namespace {

// Neither search is the better everywhere: on git's 3.7 MB binary level 19
// makes a frame 1% smaller than level 22, on esbuild's 11 MB one 1% larger.
// The builder makes both and keeps the smaller.
constexpr int FRAME_LEVELS[] = {19, 22};
// The delta stream's cost is taken at the content block's own level.
constexpr int STREAM_LEVEL = 22;

struct CctxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DctxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// The window a prefix frame of size bytes (the old file and the new one
// together) needs.
unsigned frame_window_log(uint64_t size)
{
    return log_covering(size, ZSTD_WINDOW_LOG_MIN, PREFIX_WINDOW_LOG_MAX);
}

Bytes compress(ZSTD_CCtx* c, std::span<const uint8_t> bytes)
{
    Bytes out(ZSTD_compressBound(bytes.size()));
    size_t n = ZSTD_compress2(c, out.data(), out.size(), bytes.data(), bytes.size());
    check_zstd(n);
    out.resize(n);
    return out;
}

// What a delta stream packed alone costs beyond what it costs in the
// content block, which packs it with the entries around it under tables
// they share: a frame, which the content block cannot pack further, is
// chosen only where it saves more than this.
uint64_t frame_margin(uint64_t packed_alone) { return 64 + packed_alone / 64; }

// A frame searches both files whole, at about 1 MB/s; a delta stream that
// packs into a small part of its file has little for a frame to save. So a
// file of more than 1 MiB is searched for a frame only where its delta
// stream packs into 1/256 of it or more (a tree of files with scattered
// edits builds as fast as before; typescript.js, whose stream packs into
// 1/245 of it, is searched, and its frame is a fifth smaller).
bool frame_worth_trying(uint64_t target_size, uint64_t packed_alone)
{
    return target_size <= (uint64_t(1) << 20) || packed_alone >= target_size / 256;
}

Bytes with_form(uint8_t form, std::span<const uint8_t> bytes)
{
    Bytes formed(1 + bytes.size());
    formed[0] = form;
    std::copy(bytes.begin(), bytes.end(), formed.begin() + 1);
    return formed;
}

}  // namespace

namespace {

Bytes encode_at_level(std::span<const uint8_t> old_file, std::span<const uint8_t> target, int level)
{
    std::unique_ptr<ZSTD_CCtx, CctxFree> cctx(ZSTD_createCCtx());
    ZSTD_CCtx* c = cctx.get();
    if (c == nullptr)
        throw std::runtime_error("zstd: no memory for the encoder");
    set_capped_search(c, level, frame_window_log(old_file.size() + target.size()), target.size(),
                      old_file.size());
    // Every byte the frame need not carry is one the package saves: the
    // installer knows the frame's form, its length and the new version's
    // checksum without them.
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_format, ZSTD_f_zstd1_magicless));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 0));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_dictIDFlag, 0));
    if (!old_file.empty())
        check_zstd(ZSTD_CCtx_refPrefix(c, old_file.data(), old_file.size()));
    return compress(c, target);
}

}  // namespace

Bytes encode_prefix_frame(std::span<const uint8_t> old_file, std::span<const uint8_t> target)
{
    if (!prefix_frame_fits(uint32_t(std::min<size_t>(old_file.size(), UINT32_MAX)),
                           uint32_t(std::min<size_t>(target.size(), UINT32_MAX))))
        throw std::logic_error("internal error: a prefix frame beyond the installer's span");
    Bytes best;
    for (int level : FRAME_LEVELS) {
        Bytes frame = encode_at_level(old_file, target, level);
        if (best.empty() || frame.size() < best.size())
            best = std::move(frame);
    }
    return best;
}

std::optional<Bytes> decode_prefix_frame(std::span<const uint8_t> old_file,
                                         std::span<const uint8_t> frame, size_t size_max)
{
    std::unique_ptr<ZSTD_DCtx, DctxFree> dctx(ZSTD_createDCtx());
    ZSTD_DCtx* d = dctx.get();
    if (d == nullptr)
        throw std::runtime_error("zstd: no memory for the decoder");
    check_zstd(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, PREFIX_WINDOW_LOG_MAX));
    check_zstd(ZSTD_DCtx_setParameter(d, ZSTD_d_format, ZSTD_f_zstd1_magicless));
    if (!old_file.empty())
        check_zstd(ZSTD_DCtx_refPrefix(d, old_file.data(), old_file.size()));
    Bytes out(size_max);
    ZSTD_inBuffer in = {frame.data(), frame.size(), 0};
    ZSTD_outBuffer o = {out.data(), out.size(), 0};
    size_t left = ZSTD_decompressStream(d, &o, &in);
    if (ZSTD_isError(left) || left != 0 || in.pos != in.size)
        return std::nullopt;
    out.resize(o.pos);
    return out;
}

uint64_t packed_stream_size(std::span<const uint8_t> stream)
{
    std::unique_ptr<ZSTD_CCtx, CctxFree> cctx(ZSTD_createCCtx());
    ZSTD_CCtx* c = cctx.get();
    if (c == nullptr)
        throw std::runtime_error("zstd: no memory for the encoder");
    set_capped_search(c, STREAM_LEVEL, frame_window_log(stream.size()), stream.size(), 0);
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_format, ZSTD_f_zstd1_magicless));
    check_zstd(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0));
    return compress(c, stream).size();
}

Bytes formed_stream(std::span<const uint8_t> old_file, std::span<const uint8_t> target,
                    std::span<const uint8_t> delta, bool frames_allowed)
{
    if (!frames_allowed || old_file.size() > UINT32_MAX || target.size() > UINT32_MAX ||
        !prefix_frame_fits(uint32_t(old_file.size()), uint32_t(target.size())))
        return with_form(FORM_DELTA, delta);
    uint64_t packed = packed_stream_size(delta);
    if (!frame_worth_trying(target.size(), packed))
        return with_form(FORM_DELTA, delta);
    Bytes frame = encode_prefix_frame(old_file, target);
    if (frame.size() >= delta.size() || frame.size() + frame_margin(packed) >= packed)
        return with_form(FORM_DELTA, delta);
    std::optional<Bytes> rebuilt = decode_prefix_frame(old_file, frame, target.size());
    if (!rebuilt || !std::equal(rebuilt->begin(), rebuilt->end(), target.begin(), target.end()))
        throw std::logic_error("internal error: the prefix frame does not rebuild the new "
                               "version; nothing was written");
    return with_form(FORM_PREFIX_FRAME, frame);
}

}  // namespace veyrand::window
