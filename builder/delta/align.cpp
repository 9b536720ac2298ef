// Aligning a new file against a forward-only read of the old one.
//
// 1. Candidate matches: a hash index of the old file's windows (every
//    stride-th position, the stride growing with the file so the index
//    stays within a fixed size) is probed at every position of the new
//    file; hits are checked and extended both ways.
// 2. The monotone chain: of all candidates, the set in increasing order of
//    both files that weighs most (a weighted longest increasing chain, found
//    with a max-Fenwick tree over old-file ends). A match weighs the bytes
//    it copies or, with prices, the bits of the literals it spares less the
//    bits of the operations it brings.
// 3. Gaps between chained matches are aligned again with a finer index, so
//    short and out-of-stride matches are found where they can still be used.
#include <algorithm>
#include <cstring>
#include <limits>

#include "delta/delta.h"

namespace veyrand::delta {
namespace {

using Span = std::span<const uint8_t>;

// Index entries at most; with a head and a link each this keeps the index
// of any file under 3 * 4 * 2^22 bytes = 48 MiB.
constexpr uint64_t INDEX_ENTRIES_MAX = uint64_t{1} << 22;
// Candidates looked at per probed position; a thorough alignment looks at
// more, and indexes more of the old file's positions.
constexpr int CHAIN_WALK_MAX = 24;
constexpr int THOROUGH_CHAIN_WALK_MAX = 256;
constexpr uint64_t THOROUGH_INDEX_ENTRIES_MAX = uint64_t{1} << 25;
// A copy between literals costs about two operation bytes; shorter matches
// than this cost more than the literals they save once packed.
constexpr uint64_t MATCH_LENGTH_MIN = 8;
// Levels of gap refinement below the whole-file alignment.
constexpr int REFINE_DEPTH_MAX = 2;
constexpr uint32_t EMPTY = std::numeric_limits<uint32_t>::max();

struct Level {
    uint32_t window;      // bytes hashed per position
    uint64_t min_length;  // shortest match kept
};

constexpr Level LEVELS[REFINE_DEPTH_MAX + 1] = {
    {32, 32}, {12, 12}, {MATCH_LENGTH_MIN, MATCH_LENGTH_MIN}};
// A thorough alignment goes one level further, down to matches whose
// copy only pays where literals are dear.
constexpr int THOROUGH_DEPTH_MAX = REFINE_DEPTH_MAX + 1;
constexpr Level THOROUGH_LEVEL = {5, 5};

// How one alignment searches and weighs: the options, the levels it uses
// and the prefix sums of the literal prices over the whole new file.
struct Search {
    const AlignOptions& options;
    std::vector<double> literal_sum;  // literal_sum[j]: the prices of new bytes 0 to j - 1
    int depth_max() const { return options.thorough ? THOROUGH_DEPTH_MAX : REFINE_DEPTH_MAX; }
    const Level& level(int depth) const
    {
        return depth <= REFINE_DEPTH_MAX ? LEVELS[depth] : THOROUGH_LEVEL;
    }
    int chain_walk() const { return options.thorough ? THOROUGH_CHAIN_WALK_MAX : CHAIN_WALK_MAX; }
    uint64_t index_entries() const
    {
        return options.thorough ? THOROUGH_INDEX_ENTRIES_MAX : INDEX_ENTRIES_MAX;
    }
    // In sixteenths of a bit with prices, else in bytes copied.
    int64_t weight(const Match& m, uint64_t new_base) const
    {
        if (options.prices == nullptr)
            return (int64_t)m.length;
        double spared = literal_sum[new_base + m.new_end()] - literal_sum[new_base + m.new_pos];
        return (int64_t)(16.0 * (spared - options.prices->operations));
    }
};

constexpr uint64_t HASH_BASE = 0x100000001B3ull;

uint64_t power(uint64_t base, uint32_t exponent)
{
    uint64_t result = 1;
    for (uint32_t i = 0; i < exponent; i++)
        result *= base;
    return result;
}

uint64_t window_hash(const uint8_t* p, uint32_t window)
{
    uint64_t h = 0;
    for (uint32_t i = 0; i < window; i++)
        h = h * HASH_BASE + p[i];
    return h;
}

// Positions 0, stride, 2 * stride, ... of the old file by the hash of the
// window starting there.
class OldIndex {
public:
    OldIndex(Span old_file, uint32_t window, uint64_t entries_max) : old_(old_file)
    {
        uint64_t positions = old_file.size() >= window ? old_file.size() - window + 1 : 0;
        stride_ = std::max<uint64_t>(1, (positions + entries_max - 1) / entries_max);
        uint64_t entries = (positions + stride_ - 1) / stride_;
        shift_ = 64;
        uint64_t buckets = 1;
        while (buckets < entries * 2) {
            buckets <<= 1;
            shift_--;
        }
        head_.assign(buckets, EMPTY);
        next_.assign(entries, EMPTY);
        if (entries == 0)
            return;
        // Entries go in from the last position down, so each bucket lists
        // its positions in increasing order: repeated content is found at
        // its first places in the old file.
        std::vector<uint64_t> hashes(entries);
        uint64_t top = power(HASH_BASE, window - 1);
        uint64_t h = window_hash(old_file.data(), window);
        for (uint64_t p = 0;; p++) {
            if (p % stride_ == 0)
                hashes[p / stride_] = h;
            if (p + 1 >= positions)
                break;
            h = (h - old_file[p] * top) * HASH_BASE + old_file[p + window];
        }
        for (uint64_t e = entries; e-- > 0;) {
            uint64_t b = bucket(hashes[e]);
            next_[e] = head_[b];
            head_[b] = (uint32_t)e;
        }
    }

    uint64_t bucket(uint64_t hash) const
    {
        return shift_ == 64 ? 0 : (hash * 0x9E3779B97F4A7C15ull) >> shift_;
    }
    uint32_t first(uint64_t hash) const { return head_[bucket(hash)]; }
    uint32_t next(uint32_t entry) const { return next_[entry]; }
    uint64_t position(uint32_t entry) const { return entry * stride_; }
    uint64_t stride() const { return stride_; }

private:
    Span old_;
    uint64_t stride_ = 1;
    int shift_ = 64;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> next_;
};

// The match through new_file[i] and old_file[p], extended both ways; the
// backward extension stops at floor so matches already taken stay apart.
Match extend(Span old_file, Span new_file, uint64_t p, uint64_t i, uint64_t floor)
{
    uint64_t back = 0;
    while (back < i - floor && back < p && old_file[p - back - 1] == new_file[i - back - 1])
        back++;
    uint64_t ahead = 0;
    uint64_t limit = std::min(old_file.size() - p, new_file.size() - i);
    while (ahead < limit && old_file[p + ahead] == new_file[i + ahead])
        ahead++;
    return Match{i - back, p - back, back + ahead};
}

// Every candidate match worth chaining, in increasing order of new_pos.
std::vector<Match> find_candidates(Span old_file, Span new_file, const Level& level,
                                   const Search& search)
{
    std::vector<Match> found;
    uint32_t window = level.window;
    if (old_file.size() < window || new_file.size() < window)
        return found;
    OldIndex index(old_file, window, search.index_entries());
    const int walk_max = search.chain_walk();
    uint64_t top = power(HASH_BASE, window - 1);
    uint64_t last_position = new_file.size() - window;
    // Where the old file would be read next if the last match taken goes on:
    // candidates at or after it fit a forward read.
    uint64_t expected_old = 0;
    uint64_t floor = 0;
    uint64_t i = 0;
    uint64_t h = window_hash(new_file.data(), window);
    while (i <= last_position) {
        Match longest{}, following{};
        bool have_following = false;
        auto consider = [&](uint64_t p) {
            if (p + window > old_file.size() ||
                std::memcmp(&old_file[p], &new_file[i], window) != 0)
                return;
            Match m = extend(old_file, new_file, p, i, floor);
            if (m.length < level.min_length)
                return;
            if (m.length > longest.length)
                longest = m;
            if (m.old_pos >= expected_old && (!have_following || m.old_pos < following.old_pos)) {
                following = m;
                have_following = true;
            }
        };
        // The place where the old file would stand had the bytes since the
        // last match replaced as many old ones: edits that keep lengths
        // continue there, whatever the index holds.
        consider(expected_old + (i - floor));
        int walked = 0;
        for (uint32_t e = index.first(h); e != EMPTY && walked < walk_max;
             e = index.next(e), walked++)
            consider(index.position(e));
        uint64_t next_i = i + 1;
        if (longest.length > 0) {
            found.push_back(longest);
            const Match& taken = have_following ? following : longest;
            if (have_following && following.old_pos != longest.old_pos)
                found.push_back(following);
            expected_old = taken.old_end();
            next_i = taken.new_end();
            floor = next_i;
        }
        if (next_i > last_position)
            break;
        if (next_i == i + 1)
            h = (h - new_file[i] * top) * HASH_BASE + new_file[i + window];
        else
            h = window_hash(&new_file[next_i], window);
        i = next_i;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Match& a, const Match& b) { return a.new_pos < b.new_pos; });
    return found;
}

// Prefix maximum over old-file end positions, remembering which match holds it.
class MaxFenwick {
public:
    explicit MaxFenwick(size_t size) : value_(size + 1, 0), which_(size + 1, -1) {}
    void raise(size_t at, int64_t value, int64_t which)
    {
        for (size_t k = at + 1; k < value_.size(); k += k & -k)
            if (value > value_[k]) {
                value_[k] = value;
                which_[k] = which;
            }
    }
    // Best over places 0 to at - 1; 0 and -1 when none weighs more than
    // an empty chain.
    std::pair<int64_t, int64_t> best_below(size_t at) const
    {
        int64_t best = 0;
        int64_t which = -1;
        for (size_t k = at; k > 0; k -= k & -k)
            if (value_[k] > best) {
                best = value_[k];
                which = which_[k];
            }
        return {best, which};
    }

private:
    std::vector<int64_t> value_;
    std::vector<int64_t> which_;
};

// The chain of candidates, increasing in both files, that weighs most.
std::vector<Match> best_chain(const std::vector<Match>& candidates, const Search& search,
                              uint64_t new_base)
{
    size_t n = candidates.size();
    if (n == 0)
        return {};
    std::vector<uint64_t> ends(n);
    for (size_t k = 0; k < n; k++)
        ends[k] = candidates[k].old_end();
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    auto end_place = [&](uint64_t end) {
        return (size_t)(std::lower_bound(ends.begin(), ends.end(), end) - ends.begin());
    };
    std::vector<size_t> by_new_end(n);
    for (size_t k = 0; k < n; k++)
        by_new_end[k] = k;
    std::sort(by_new_end.begin(), by_new_end.end(), [&](size_t a, size_t b) {
        return candidates[a].new_end() < candidates[b].new_end();
    });

    MaxFenwick tree(ends.size());
    std::vector<int64_t> total(n);
    std::vector<int64_t> before(n);
    size_t entered = 0;
    for (size_t k = 0; k < n; k++) {
        const Match& m = candidates[k];
        // Matches ending in the new file by m's start can go before it.
        while (entered < n && candidates[by_new_end[entered]].new_end() <= m.new_pos) {
            size_t j = by_new_end[entered++];
            tree.raise(end_place(candidates[j].old_end()), total[j], (int64_t)j);
        }
        // Those ending in the old file by m's start: places of ends <= old_pos.
        size_t limit = (size_t)(std::upper_bound(ends.begin(), ends.end(), m.old_pos) -
                                ends.begin());
        auto [best, which] = tree.best_below(limit);
        total[k] = best + search.weight(m, new_base);
        before[k] = which;
    }
    int64_t last = (int64_t)(std::max_element(total.begin(), total.end()) - total.begin());
    if (total[last] <= 0)
        return {};
    std::vector<Match> chain;
    for (int64_t k = last; k >= 0; k = before[k])
        chain.push_back(candidates[k]);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Candidates that overlap in either file cannot both be chained, though all
// but the overlap could: an edit often leaves the match before it and the
// one after sharing a few bytes. For each candidate and the few
// before it in the new file, the earlier one cut short and the later one
// cut at its front are offered too, so the chain can take both.
constexpr size_t TRIM_NEIGHBOURS = 8;

std::vector<Match> with_trimmed_variants(std::vector<Match> candidates, uint64_t min_length)
{
    size_t n = candidates.size();
    for (size_t k = 0; k < n; k++) {
        const Match m = candidates[k];
        for (size_t back = 1; back <= TRIM_NEIGHBOURS && back <= k; back++) {
            const Match p = candidates[k - back];
            if (p.new_pos >= m.new_pos || p.old_pos >= m.old_pos)
                continue;
            uint64_t overlap = std::max(p.new_end() > m.new_pos ? p.new_end() - m.new_pos : 0,
                                        p.old_end() > m.old_pos ? p.old_end() - m.old_pos : 0);
            if (overlap == 0)
                continue;
            if (p.length - overlap >= min_length)
                candidates.push_back(Match{p.new_pos, p.old_pos, p.length - overlap});
            if (m.length > overlap && m.length - overlap >= min_length)
                candidates.push_back(
                    Match{m.new_pos + overlap, m.old_pos + overlap, m.length - overlap});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Match& a, const Match& b) { return a.new_pos < b.new_pos; });
    return candidates;
}

Span part(Span s, uint64_t from, uint64_t to) { return s.subspan(from, to - from); }

void align_part(Span old_file, Span new_file, int depth, uint64_t old_base, uint64_t new_base,
                const Search& search, std::vector<Match>& out)
{
    const Level& level = search.level(depth);
    std::vector<Match> chain = best_chain(
        with_trimmed_variants(find_candidates(old_file, new_file, level, search), level.min_length),
        search, new_base);
    uint64_t old_at = 0, new_at = 0;
    auto refine_gap = [&](uint64_t old_to, uint64_t new_to) {
        const uint64_t shortest = search.level(std::min(depth + 1, search.depth_max())).min_length;
        if (depth < search.depth_max() && old_to - old_at >= shortest &&
            new_to - new_at >= shortest)
            align_part(part(old_file, old_at, old_to), part(new_file, new_at, new_to), depth + 1,
                       old_base + old_at, new_base + new_at, search, out);
    };
    for (const Match& m : chain) {
        refine_gap(m.old_pos, m.new_pos);
        out.push_back(Match{new_base + m.new_pos, old_base + m.old_pos, m.length});
        old_at = m.old_end();
        new_at = m.new_end();
    }
    refine_gap(old_file.size(), new_file.size());
}

}  // namespace

std::vector<Match> align_files(Span old_file, Span new_file, const AlignOptions& options)
{
    Search search{options, {}};
    if (options.prices != nullptr) {
        const std::vector<float>& literal = options.prices->literal;
        search.literal_sum.assign(new_file.size() + 1, 0.0);
        for (uint64_t j = 0; j < new_file.size(); j++)
            search.literal_sum[j + 1] = search.literal_sum[j] +
                                        (j < literal.size() ? literal[j] : 8.0);
    }
    std::vector<Match> matches;
    align_part(old_file, new_file, 0, 0, 0, search, matches);
    return matches;
}

}  // namespace veyrand::delta
