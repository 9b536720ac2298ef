#include "lh5/lh5_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace veyrand::lh5 {

MatchFinder::MatchFinder(std::span<const uint8_t> data, uint32_t search_depth)
    : data_(data), depth_(search_depth), head_(size_t(1) << HASH_BITS, 0), child_(2 * CYCLE, 0)
{
}

uint32_t MatchFinder::hash(uint32_t pos) const
{
    const uint8_t* p = data_.data() + pos;
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

namespace {

// How far a and b agree from len on, up to limit; eight bytes at a time
// where limit leaves room for them.
inline uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t len, uint32_t limit)
{
    while (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y)
            return len + uint32_t(std::countr_zero(x ^ y) / 8);
        len += 8;
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

}  // namespace

void MatchFinder::find(uint32_t pos, std::vector<Match>& out)
{
    out.clear();
    insert<true>(pos, &out);
}

void MatchFinder::skip(uint32_t pos) { insert<false>(pos, nullptr); }

// The tree holds the window's positions ordered by the bytes that follow
// them; walking it from the newest position with the same hash both finds
// the longest matches and re-roots the tree at pos.
template <bool REPORT>
void MatchFinder::insert(uint32_t pos, std::vector<Match>* out)
{
    uint32_t limit = uint32_t(std::min<size_t>(MAX_MATCH, data_.size() - pos));
    uint32_t slot = pos & (CYCLE - 1);
    uint32_t* left = &child_[2 * slot];       // where the next smaller node goes
    uint32_t* right = &child_[2 * slot + 1];  // where the next greater node goes
    if (limit < MIN_MATCH) {
        *left = *right = 0;
        return;
    }
    uint32_t& head = head_[hash(pos)];
    uint32_t candidate = head;
    uint32_t current = pos + BIAS;
    head = current;

    const uint8_t* cur = data_.data() + pos;
    uint32_t left_len = 0, right_len = 0, best = MIN_MATCH - 1;
    for (uint32_t visits = depth_;; --visits) {
        uint32_t delta = current - candidate;
        if (candidate == 0 || delta > WINDOW_SIZE || visits == 0) {
            *left = *right = 0;
            return;
        }
        uint32_t* pair = &child_[2 * ((pos - delta) & (CYCLE - 1))];
        const uint8_t* back = cur - delta;
        uint32_t len = common_length(back, cur, std::min(left_len, right_len), limit);
        if (REPORT && len > best) {
            best = len;
            out->push_back({uint16_t(len), uint16_t(delta - 1)});
        }
        if (len == limit) {
            // Equal up to the limit: the candidate's subtrees become ours.
            *left = pair[0];
            *right = pair[1];
            return;
        }
        if (back[len] < cur[len]) {
            *left = candidate;
            left = &pair[1];
            candidate = *left;
            left_len = len;
        } else {
            *right = candidate;
            right = &pair[0];
            candidate = *right;
            right_len = len;
        }
    }
}

template void MatchFinder::insert<true>(uint32_t, std::vector<Match>*);
template void MatchFinder::insert<false>(uint32_t, std::vector<Match>*);

}  // namespace veyrand::lh5
