// Coding sections: choosing where they begin and writing each one with the
// Huffman codes of its own symbols.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lh5/lh5_bit_writer.h"
#include "lh5/lh5_tokens.h"

namespace veyrand::lh5 {

struct Histogram {
    std::array<uint32_t, SYMBOL_COUNT> symbols{};
    std::array<uint32_t, POSITION_COUNT> classes{};

    void add(Token t)
    {
        ++symbols[t.symbol];
        if (t.symbol >= LITERAL_COUNT)
            ++classes[distance_class(t.distance)];
    }
};

// Cuts tokens into sections (each at most MAX_SECTION_SYMBOLS long) so that
// their estimated coded size, headers included, is smallest. Returns the
// start of every section and, last, tokens.size(). A rough split only tries
// cuts on a coarse grid, which is enough to price a parse that is redone.
enum class SplitEffort { rough, full };
std::vector<size_t> split_sections(std::span<const Token> tokens, SplitEffort effort);

// Writes one section: its header and its tokens. tokens holds 1 to
// MAX_SECTION_SYMBOLS items.
void write_section(BitWriter& out, std::span<const Token> tokens);

// The bits that write_section spends on tokens: its header's, returned, and
// each token's (its code, and a match's distance code and extra bits) in
// token_bits.
uint64_t section_token_bits(std::span<const Token> tokens, std::vector<uint32_t>& token_bits);

}  // namespace veyrand::lh5
