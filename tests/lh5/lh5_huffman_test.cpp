// Length-limited Huffman codes: complete, within the limit, and canonical in
// the order the decoder assigns codes.
#include <gtest/gtest.h>

#include <vector>

#include "lh5/lh5_huffman.h"

namespace veyrand::lh5 {
namespace {

// Adds 2^(max_length - l) for each nonzero length l, the share of max_length-bit patterns that a
// code of that length takes up. Lengths 1, 2, 2 with max_length 2 give 2 + 1 + 1 = 4 = 2^2, a
// complete code; a smaller sum leaves patterns unused, a larger one cannot be a prefix code. No
// length may exceed max_length, or the shift count goes negative.
uint64_t code_space(const std::vector<uint8_t>& lengths, int max_length)
{
    uint64_t space = 0;
    for (uint8_t l : lengths)
        if (l)
            space += uint64_t(1) << (max_length - l);
    return space;
}

TEST(Lh5Huffman, LimitedCodesFillTheCodeSpaceExactly)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
        int limit;
    };
    // Fibonacci weights make the deepest Huffman tree: 40 symbols would reach 39 bits unlimited,
    // so both limits take effect.
    std::vector<uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    // Only the 14 multiples of 37 from 0 to 481 get a frequency; the rest must keep length 0.
    std::vector<uint32_t> sparse(510, 0);
    for (size_t i = 0; i < sparse.size(); i += 37)
        sparse[i] = uint32_t(1 + i * i);
    std::vector<Case> cases{
        {"fibonacci, limit 16", fibonacci, 16},
        {"fibonacci, limit 7", fibonacci, 7},
        {"two symbols", {0, 5, 0, 9}, 16},
        {"uniform 510", std::vector<uint32_t>(510, 3), 16},
        {"sparse 510", sparse, 16},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> lengths(c.freq.size());
        int used = limited_code_lengths(c.freq, c.limit, lengths);
        int expected_used = 0;
        for (size_t s = 0; s < c.freq.size(); ++s) {
            expected_used += c.freq[s] != 0;
            EXPECT_EQ(lengths[s] != 0, c.freq[s] != 0) << c.name << " symbol " << s;
            EXPECT_LE(lengths[s], c.limit) << c.name;
        }
        EXPECT_EQ(used, expected_used) << c.name;
        EXPECT_EQ(code_space(lengths, c.limit), uint64_t(1) << c.limit) << c.name;
    }
}

TEST(Lh5Huffman, MoreFrequentSymbolsNeverGetLongerCodes)
{
    std::vector<uint32_t> freq(300);
    // The frequencies are all distinct and at least 1, so no symbol has the length 0 of an unused
    // one, which would break the comparison below.
    for (size_t s = 0; s < freq.size(); ++s)
        freq[s] = uint32_t((s * 7919) % 1000 + 1);
    std::vector<uint8_t> lengths(freq.size());
    limited_code_lengths(freq, 16, lengths);
    for (size_t a = 0; a < freq.size(); ++a)
        for (size_t b = 0; b < freq.size(); ++b)
            if (freq[a] > freq[b]) {
                EXPECT_LE(lengths[a], lengths[b]);
            }
}

TEST(Lh5Huffman, CanonicalCodesAreConsecutiveByLengthThenSymbol)
{
    // Lengths 2,3,3,2,3,3 (symbols 0..5): length-2 codes 00, 01 for symbols
    // 0 and 3, then length-3 codes 100, 101, 110, 111 for 1, 2, 4, 5.
    std::vector<uint8_t> lengths{2, 3, 3, 2, 3, 3, 0};
    std::vector<uint16_t> codes(lengths.size());
    canonical_codes(lengths, codes);
    // The first length-3 code is (01 + 1) shifted left once, 100. Symbol 6 has length 0 and reads
    // 0, like symbol 0's code; only the length tells them apart.
    EXPECT_EQ(codes, (std::vector<uint16_t>{0b00, 0b100, 0b101, 0b01, 0b110, 0b111, 0}));
}

}  // namespace
}  // namespace veyrand::lh5
