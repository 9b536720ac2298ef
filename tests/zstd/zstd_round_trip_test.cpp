// Content blocks packed by zstd, as the builder frames them, read back
// through the installer's block stream and the window decoder: the bytes
// come back exactly however they are taken, the stream never reads past
// its block, and a frame that asks for more window than the host stub's
// decoder holds is refused.
#include <gtest/gtest.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <random>

#include "blocks/packed_block.h"
#include "package/block_stream.h"
#include "package/integrity_check.h"
#include "package/layout.h"
#include "platform/window/zstd_window.h"
#include "support/sample_update.h"
#include "window/zstd_encoder.h"
#include "writer/package_writer.h"

namespace veyrand::test {
namespace {

// Text-like bytes that repeat at a distance of period, beyond lh5's 8 KiB
// window when period is large, with some noise.
writer::Bytes sample(size_t size, size_t period, unsigned seed)
{
    std::mt19937 random(seed);
    writer::Bytes base(period);
    for (uint8_t& b : base)
        b = static_cast<uint8_t>('a' + random() % 26);
    writer::Bytes out(size);
    for (size_t i = 0; i < size; i++)
        out[i] = random() % 64 == 0 ? static_cast<uint8_t>(random()) : base[i % period];
    return out;
}

struct Content {
    const char* name;
    writer::Bytes bytes;
};

std::vector<Content> contents()
{
    std::mt19937 random(3);
    writer::Bytes noise(70000);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    return {
        {"one byte", writer::Bytes{0x41}},
        {"one chunk less one", sample(8191, 300, 1)},
        {"one chunk", sample(8192, 300, 2)},
        {"one chunk and one", sample(8193, 300, 3)},
        {"repeats beyond lh5's window", sample(600000, 100000, 4)},
        {"noise", noise},
    };
}

TEST(ZstdBlock, RoundTripsHoweverTheContentIsTaken)
{
    for (const Content& c : contents()) {
        SCOPED_TRACE(c.name);
        writer::Bytes framed = frame_block(c.bytes, writer::BlockPacking::packed, METHOD_ZSTD);
        BlockFile file(framed);
        for (Taking taking : {Taking::byte_at_a_time, Taking::odd_reads, Taking::skips}) {
            std::vector<bool> taken;
            writer::Bytes got = file.decode(0, taking, &taken, METHOD_ZSTD);
            ASSERT_FALSE(block_stream.failed);
            ASSERT_EQ(got.size(), c.bytes.size());
            for (size_t i = 0; i < got.size(); i++)
                if (taken[i] && got[i] != c.bytes[i])
                    FAIL() << "byte " << i << " differs";
            EXPECT_EQ(next_byte(), 0);
            EXPECT_LE(file.file_position(), framed.size() - 4);
        }
    }
}

// What lh5 cannot reach, zstd's window does: the repeats 100 KB apart.
TEST(ZstdBlock, ReachesFurtherThanLh5)
{
    writer::Bytes content = sample(600000, 100000, 4);
    size_t lh5 = frame_block(content, writer::BlockPacking::packed).size();
    size_t zstd = frame_block(content, writer::BlockPacking::packed, METHOD_ZSTD).size();
    EXPECT_LT(zstd * 3, lh5) << "zstd " << zstd << ", lh5 " << lh5;
}

TEST(ZstdBlock, WindowFollowsTheContentUpToTheDecodersOwn)
{
    EXPECT_EQ(window::zstd_window_log(0), ZSTD_WINDOW_LOG_MIN);
    EXPECT_EQ(window::zstd_window_log(1000), ZSTD_WINDOW_LOG_MIN);
    EXPECT_EQ(window::zstd_window_log(1025), 11);
    EXPECT_EQ(window::zstd_window_log(uint64_t(1) << 20), 20);
    EXPECT_EQ(window::zstd_window_log((uint64_t(1) << 20) + 1), 21);
    EXPECT_EQ(window::zstd_window_log(uint64_t(3) << 30), ZSTD_WINDOW_LOG_MAX);
    EXPECT_LE(zstd_window_storage_needed(), zstd_window_storage_size());
}

// A frame made with a window of 2^(max + 1) bytes, streamed so that the
// library does not know the content's size and keeps the window.
TEST(ZstdBlock, AFrameAskingForMoreWindowIsRefused)
{
    writer::Bytes content = sample(100000, 5000, 9);
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, ZSTD_WINDOW_LOG_MAX + 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
    writer::Bytes packed(ZSTD_compressBound(content.size()) + 1000);
    ZSTD_outBuffer out = {packed.data(), packed.size(), 0};
    ZSTD_inBuffer in = {content.data(), content.size(), 0};
    ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(c, &out, &in, ZSTD_e_continue)));
    ZSTD_inBuffer none = {nullptr, 0, 0};
    ASSERT_EQ(ZSTD_compressStream2(c, &out, &none, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(c);
    packed.resize(out.pos);
    ASSERT_EQ(window::zstd_frame_window_log(packed), ZSTD_WINDOW_LOG_MAX + 1);
    BlockFile file(frame_packed(packed, static_cast<uint32_t>(content.size())));
    writer::Bytes got = file.decode(0, Taking::odd_reads, nullptr, METHOD_ZSTD);
    EXPECT_TRUE(block_stream.failed);
    EXPECT_TRUE(got.empty());
}

// The package's end as each reader finds it. An installer that carries no
// window decoder (the MS-DOS stub, and every installer before the method)
// finds no package in one packed by zstd: its last four bytes, taken for a
// trailing_size, lead outside any file, so it refuses the package before it
// changes anything.
TEST(PackingTrailer, LeadsOnlyAReaderOfTheMethodToTheBlocks)
{
    SampleUpdate sample = sample_update();
    sample.package.content_packing = writer::BlockPacking::packed;
    const writer::Bytes lh5 = build_package(sample.package);
    sample.package.content_method = METHOD_ZSTD;
    const writer::Bytes zstd = build_package(sample.package);
    writer::Bytes prefixed = zstd;
    prefixed.at(prefixed.size() - 8) = uint8_t(METHOD_ZSTD_PREFIXED);
    writer::Bytes unknown = zstd;
    unknown.at(unknown.size() - 8) = 3;
    const writer::Bytes cut(zstd.begin(), zstd.end() - sizeof(PackingTrailer));
    struct Case {
        const char* what;
        const writer::Bytes& package;
        bool decoder;
        bool found;
        uint32_t method;
    } cases[] = {
        {"lh5, with the decoder", lh5, true, true, METHOD_LH5},
        {"lh5, without", lh5, false, true, METHOD_LH5},
        {"zstd, with the decoder", zstd, true, true, METHOD_ZSTD},
        {"zstd, without", zstd, false, false, 0},
        {"zstd with prefix frames, with the decoder", prefixed, true, true, METHOD_ZSTD_PREFIXED},
        {"zstd with prefix frames, without", prefixed, false, false, 0},
        {"a method no installer knows", unknown, true, false, 0},
        {"zstd cut before its trailer", cut, true, true, METHOD_LH5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_decoder = c.decoder ? &zstd_window_decoder : nullptr;
        BlockOffsets offsets{};
        uint32_t size = static_cast<uint32_t>(c.package.size());
        ASSERT_EQ(find_blocks_in_memory(c.package.data(), size, &offsets), c.found);
        if (c.found) {
            EXPECT_EQ(offsets.content_method, c.method);
        }
    }
    window_decoder = &zstd_window_decoder;
    // The rule of a reader that knows no trailer: the content block's
    // packed_size may not leave less than the two frames.
    EXPECT_GT(read_le32(zstd.data() + zstd.size() - 4), zstd.size() - 2 * BLOCK_FRAME_SIZE);
    // The package cut before its trailer reads as lh5, but its integrity
    // record, which covers the trailer, refuses it.
    BlockOffsets offsets{};
    ASSERT_TRUE(find_blocks_in_memory(cut.data(), static_cast<uint32_t>(cut.size()), &offsets));
    EXPECT_EQ(check_package_integrity_in_memory(cut.data(), static_cast<uint32_t>(cut.size()),
                                                offsets.message_offset),
              INTEGRITY_FAILS);
}

}  // namespace
}  // namespace veyrand::test
