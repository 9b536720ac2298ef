// Finds, at each position, the matches of increasing length that the 8 KiB
// window offers, with a binary tree over the window's positions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lh5/lh5_tokens.h"

namespace veyrand::lh5 {

struct Match {
    uint16_t length;
    uint16_t distance;  // the source is distance + 1 bytes back
};

class MatchFinder {
public:
    // data is the whole input; matches never reach before its first byte
    // nor past its end. search_depth bounds the tree nodes visited.
    MatchFinder(std::span<const uint8_t> data, uint32_t search_depth);

    // Matches at pos, each longer than the one before, the shortest distance
    // found for each; the last is the longest. Also enters pos into the tree.
    // Positions must be visited (by find or skip) in order, one by one.
    void find(uint32_t pos, std::vector<Match>& out);
    // Enters pos into the tree without reporting matches.
    void skip(uint32_t pos);

private:
    static constexpr uint32_t CYCLE = 2 * WINDOW_SIZE;  // tree slots, one per position
    static constexpr uint32_t HASH_BITS = 16;
    static constexpr uint32_t BIAS = CYCLE;  // stored positions; 0 is "none"

    uint32_t hash(uint32_t pos) const;
    template <bool REPORT>
    void insert(uint32_t pos, std::vector<Match>* out);

    std::span<const uint8_t> data_;
    uint32_t depth_;
    std::vector<uint32_t> head_;   // newest position with each hash, biased
    std::vector<uint32_t> child_;  // two children per tree slot, biased
};

}  // namespace veyrand::lh5
