/*
 * Turns symbol frequencies into prefix codes in two separate steps. The first builds an unlimited
 * Huffman tree over the used symbols, keeps only how many codes fall on each length, shortens the
 * overlong ones, and deals the lengths back out by frequency. The second derives the code values
 * from the lengths alone, so a decoder that knows the lengths can rebuild them.
 */
#include "lh5/lh5_huffman.h"

#include <algorithm>
#include <array>
#include <vector>

namespace veyrand::lh5 {
namespace {

struct Leaf {
    uint32_t freq;
    uint16_t symbol;
};

// Depth of every leaf of an unlimited Huffman tree over leaves sorted by
// ascending frequency, by the two-queue merge.
std::vector<int> leaf_depths(const std::vector<Leaf>& leaves)
{
    size_t n = leaves.size();
    // A tree over n leaves has 2n - 1 nodes, so n must be at least 1; the caller returns early
    // below two leaves.
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<int32_t> parent(2 * n - 1, -1);
    for (size_t i = 0; i < n; ++i)
        weight[i] = leaves[i].freq;
    size_t next_leaf = 0, next_inner = n, made = n;
    auto take_smallest = [&]() {
        // Merged weights never decrease, so both queues stay sorted and comparing their fronts
        // suffices. Ties take the leaf, which keeps the tree shallow.
        if (next_leaf < n && (next_inner == made || weight[next_leaf] <= weight[next_inner]))
            return next_leaf++;
        return next_inner++;
    };
    while (made < 2 * n - 1) {
        size_t a = take_smallest();
        size_t b = take_smallest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = int32_t(made);
        ++made;
    }
    std::vector<int> depth(2 * n - 1, 0);
    // A parent's index is above its children's, so its depth is already set.
    for (size_t i = 2 * n - 1; i-- > 0;)
        if (parent[i] >= 0)
            depth[i] = depth[parent[i]] + 1;
    depth.resize(n);
    return depth;
}

}  // namespace

int limited_code_lengths(std::span<const uint32_t> freq, int max_length, std::span<uint8_t> lengths)
{
    std::fill(lengths.begin(), lengths.end(), uint8_t(0));
    std::vector<Leaf> leaves;
    for (size_t s = 0; s < freq.size(); ++s)
        if (freq[s] != 0)
            leaves.push_back({freq[s], uint16_t(s)});
    if (leaves.size() < 2)
        return int(leaves.size());
    // Stable, so equal frequencies stay in symbol order and the result is deterministic.
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const Leaf& a, const Leaf& b) { return a.freq < b.freq; });
    std::vector<int> depth = leaf_depths(leaves);

    // Count codes per length, folding the too-long ones into max_length, then
    // move codes down until the code space is exactly full again.
    std::array<uint32_t, 33> count{};
    for (int d : depth)
        ++count[std::min(d, max_length)];
    uint64_t space = 0;
    for (int l = 1; l <= max_length; ++l)
        space += uint64_t(count[l]) << (max_length - l);
    const uint64_t full = uint64_t(1) << max_length;
    // Each pass keeps the number of codes and frees one unit of space. With max_length 2 and
    // frequencies 1, 1, 2, 4, depths 3, 3, 2, 1 fill 5 of 4 units; one pass makes all four lengths
    // 2.
    while (space > full) {
        --count[max_length];
        for (int l = max_length - 1; l >= 1; --l) {
            if (count[l] != 0) {
                --count[l];
                count[l + 1] += 2;
                break;
            }
        }
        --space;
    }
    // The least frequent symbols take the longest codes.
    size_t leaf = 0;
    for (int l = max_length; l >= 1; --l)
        for (uint32_t k = 0; k < count[l]; ++k)
            lengths[leaves[leaf++].symbol] = uint8_t(l);
    return int(leaves.size());
}

void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes)
{
    std::array<uint32_t, 18> count{};
    for (uint8_t l : lengths)
        ++count[l];
    // Unused symbols must not take up code space.
    count[0] = 0;
    std::array<uint32_t, 18> next{};
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        // Lengths 2, 1, 3, 3 give first codes 0, 10 and 110, so the symbols get 10, 0, 110, 111.
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s)
        codes[s] = lengths[s] ? uint16_t(next[lengths[s]]++) : 0;
}

}  // namespace veyrand::lh5
