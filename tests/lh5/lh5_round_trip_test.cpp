// The encoder's output, framed as a packed block, decodes through the
// installer's own block stream and decoder to exactly the original bytes.
#include <gtest/gtest.h>

#include "blocks/packed_block.h"
#include "lh5/lh5_encoder.h"
#include "lh5/lh5_inputs.h"

namespace veyrand::test {
namespace {

class Lh5RoundTrip : public testing::TestWithParam<Lh5Input> {};

TEST_P(Lh5RoundTrip, InstallerDecodesTheOriginal)
{
    const Lh5Input& input = GetParam();
    writer::Bytes packed = lh5::lh5_encode(input.bytes);
    writer::Bytes framed = frame_packed(packed, uint32_t(input.bytes.size()));
    writer::Bytes decoded = decode_framed(framed);
    ASSERT_EQ(decoded.size(), input.bytes.size());
    EXPECT_TRUE(decoded == input.bytes);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Lh5RoundTrip, testing::ValuesIn(lh5_inputs()),
                         [](const testing::TestParamInfo<Lh5Input>& info) {
                             return info.param.name;
                         });

// The bits shared out over the input add up to the packed length, and show
// where the packing is cheap: a repeat of what came before costs a small
// part of what its first, random, copy does.
TEST(Lh5ByteBits, AddUpToThePackedLengthAndFollowTheContent)
{
    for (const Lh5Input& input : lh5_inputs()) {
        std::vector<float> bits = lh5::lh5_byte_bits(input.bytes);
        ASSERT_EQ(bits.size(), input.bytes.size());
        double total = 0;
        for (float b : bits)
            total += b;
        double packed_bits = 8.0 * double(lh5::lh5_encode(input.bytes).size());
        EXPECT_NEAR(total, packed_bits, 8 + packed_bits * 1e-5) << input.name;
    }
    writer::Bytes random(4096);
    uint32_t x = 1;
    for (uint8_t& b : random)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    writer::Bytes twice = random;
    twice.insert(twice.end(), random.begin(), random.end());
    std::vector<float> bits = lh5::lh5_byte_bits(twice);
    double first = 0, second = 0;
    for (size_t k = 0; k < 4096; ++k) {
        first += bits[k];
        second += bits[4096 + k];
    }
    EXPECT_GT(first, 7.5 * 4096);
    EXPECT_LT(second, 0.1 * first);
}

// Matches cut by reads of odd sizes, and by chunk ends, continue intact.
TEST(Lh5RoundTripReads, ReadsOfOddSizesGiveTheSameBytes)
{
    for (const Lh5Input& input : lh5_inputs()) {
        if (input.bytes.size() < 20000)
            continue;
        writer::Bytes framed = frame_packed(lh5::lh5_encode(input.bytes),
                                            uint32_t(input.bytes.size()));
        EXPECT_TRUE(decode_framed(framed, Taking::odd_reads) == input.bytes) << input.name;
    }
}

// Inputs of several segments are encoded on several threads and stitched
// together at bit positions that are not byte boundaries; neither the number
// of threads nor the stitching may show in the output.
TEST(Lh5RoundTripThreads, OutputDoesNotDependOnTheNumberOfThreads)
{
    writer::Bytes input;
    for (const Lh5Input& piece : lh5_inputs())
        input.insert(input.end(), piece.bytes.begin(), piece.bytes.end());
    ASSERT_GT(input.size(), size_t(3) << 20);
    writer::Bytes alone = lh5::lh5_encode(input, 1);
    EXPECT_TRUE(lh5::lh5_encode(input, 3) == alone);
    EXPECT_TRUE(lh5::lh5_encode(input, 8) == alone);
    EXPECT_TRUE(decode_framed(frame_packed(alone, uint32_t(input.size()))) == input);
}

// A stream handed over in pieces of any size, whatever they cut (a match, a
// segment's end, the reach of a match past it), packs to the bytes of the
// whole, on any number of threads; the size finish() tells is what the
// sink was given.
TEST(Lh5StreamEncoder, PiecesOfAnySizeGiveTheBytesOfTheWhole)
{
    writer::Bytes input;
    for (const Lh5Input& piece : lh5_inputs())
        input.insert(input.end(), piece.bytes.begin(), piece.bytes.end());
    writer::Bytes whole = lh5::lh5_encode(input, 1);
    struct Feeding {
        size_t piece;
        unsigned workers;
    } feedings[] = {{1, 1},
                    {7, 3},
                    {8191, 2},
                    {(size_t(1) << 19) + 1, 4},
                    {(size_t(1) << 19) - 255, 8},
                    {input.size(), 3}};
    for (const Feeding& f : feedings) {
        writer::Bytes packed;
        lh5::Lh5StreamEncoder encoder(
            [&](std::span<const uint8_t> b) { packed.insert(packed.end(), b.begin(), b.end()); },
            f.workers);
        for (size_t at = 0; at < input.size(); at += f.piece)
            encoder.write(std::span(input).subspan(at, std::min(f.piece, input.size() - at)));
        uint64_t told = encoder.finish();
        EXPECT_EQ(told, packed.size()) << f.piece;
        EXPECT_TRUE(packed == whole)
            << "pieces of " << f.piece << " on " << f.workers << " threads";
    }
    lh5::Lh5StreamEncoder empty(
        [](std::span<const uint8_t>) { FAIL() << "an empty stream hands over nothing"; });
    EXPECT_EQ(empty.finish(), 0u);
}

}  // namespace
}  // namespace veyrand::test
