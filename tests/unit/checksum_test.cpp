// The file checksum over a run, both ways (16 or 64 sums side by side, and
// eight bytes a step from product tables), against the checksum taken a
// byte at a time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/checksum.h"

namespace {

uint16_t byte_by_byte(uint16_t sum, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        sum = checksum_step(sum, b);
    return sum;
}

TEST(Checksum, ARunGivesWhatEveryStepGives)
{
    std::mt19937 gen(17);
    // Lengths around the groups of 8, 16 and 64, around the 256 bytes from
    // which 64 lanes take a run and around the output buffer, from starting
    // sums of every kind, the all-ones bytes among the data.
    for (uint32_t length :
         {0u,  1u,  2u,   3u,   4u,   7u,   8u,   9u,   15u,  16u,  17u,  31u,   32u,   33u,  63u,
          64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u, 319u, 320u, 321u, 4095u, 4096u, 4097u}) {
        for (uint16_t start : {uint16_t(0), uint16_t(1), uint16_t(0x8000), uint16_t(0xFFFF)}) {
            std::vector<uint8_t> bytes(length);
            for (uint8_t& b : bytes)
                b = gen() % 4 == 0 ? 0xFF : static_cast<uint8_t>(gen());
            uint16_t expected = byte_by_byte(start, bytes);
            EXPECT_EQ(checksum_run_in_lanes(start, bytes.data(), length), expected)
                << length << " bytes from " << start;
            EXPECT_EQ(checksum_run_by_products(start, bytes.data(), length), expected)
                << length << " bytes from " << start;
        }
    }
}

}  // namespace
