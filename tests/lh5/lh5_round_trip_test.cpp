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
    Bytes packed = lh5_encode(input.bytes);
    Bytes framed = frame_packed(packed, uint32_t(input.bytes.size()));
    Bytes decoded = decode_framed(framed);
    ASSERT_EQ(decoded.size(), input.bytes.size());
    EXPECT_TRUE(decoded == input.bytes);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Lh5RoundTrip, testing::ValuesIn(lh5_inputs()),
                         [](const testing::TestParamInfo<Lh5Input>& info) { return info.param.name; });

// Matches cut by reads of odd sizes, and by chunk ends, continue intact.
TEST(Lh5RoundTripReads, ReadsOfOddSizesGiveTheSameBytes)
{
    for (const Lh5Input& input : lh5_inputs()) {
        if (input.bytes.size() < 20000)
            continue;
        Bytes framed = frame_packed(lh5_encode(input.bytes), uint32_t(input.bytes.size()));
        EXPECT_TRUE(decode_framed(framed, Taking::odd_reads) == input.bytes) << input.name;
    }
}

// Inputs of several segments are encoded on several threads and stitched
// together at bit positions that are not byte boundaries; neither the number
// of threads nor the stitching may show in the output.
TEST(Lh5RoundTripThreads, OutputDoesNotDependOnTheNumberOfThreads)
{
    Bytes input;
    for (const Lh5Input& piece : lh5_inputs())
        input.insert(input.end(), piece.bytes.begin(), piece.bytes.end());
    ASSERT_GT(input.size(), size_t(3) << 20);
    Bytes alone = lh5_encode(input, 1);
    EXPECT_TRUE(lh5_encode(input, 3) == alone);
    EXPECT_TRUE(lh5_encode(input, 8) == alone);
    EXPECT_TRUE(decode_framed(frame_packed(alone, uint32_t(input.size()))) == input);
}

}  // namespace
}  // namespace veyrand::test
