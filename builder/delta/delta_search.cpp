// Choosing a delta by what it packs to: the alignment is weighed by the
// prices that the packed form of an earlier stream showed, and of several
// streams the one that packs smallest is kept.
#include <algorithm>

#include "delta/delta.h"
#include "lh5/lh5_encoder.h"

namespace veyrand::delta {
namespace {

using Span = std::span<const uint8_t>;

struct Candidate {
    Bytes stream;
    DeltaStats stats;
    StreamSources sources;
    std::vector<float> bits;  // what packing spends on each stream byte
    double total_bits = 0;
};

Candidate pack_candidate(Span old_file, Span target, const std::vector<Match>& matches,
                         const StreamForm& form)
{
    Candidate c;
    c.stream = write_delta_stream(old_file, target, matches, &c.stats, form, &c.sources);
    c.bits = lh5::lh5_byte_bits(c.stream);
    for (float b : c.bits)
        c.total_bits += b;
    return c;
}

// The prices a stream's packing shows: a literal byte costs what its packed
// form spent on it, a byte that was copied what literals cost on average
// near it, and a match the operation bytes of a copy and of the literals
// after it.
DeltaPrices prices_of(const Candidate& c, uint64_t target_size)
{
    // Copied bytes take the mean of the literals of the last stretch of the
    // stream before them: what they would cost carried among those.
    constexpr uint32_t NEIGHBOURHOOD = 256;
    DeltaPrices prices;
    prices.literal.assign(target_size, -1.0f);
    double op_bits = 0, op_count = 0, recent = 8.0 * NEIGHBOURHOOD;
    std::vector<float> window(NEIGHBOURHOOD, 8.0f);
    uint32_t slot = 0;
    for (size_t k = 0; k < c.stream.size(); k++) {
        if (c.sources[k] == 0) {
            op_bits += c.bits[k];
            op_count++;
            continue;
        }
        prices.literal[c.sources[k] - 1] = c.bits[k];
        recent += c.bits[k] - window[slot];
        window[slot] = c.bits[k];
        slot = (slot + 1) % NEIGHBOURHOOD;
    }
    // A second walk in the new file's order fills the copied bytes.
    double mean = recent / NEIGHBOURHOOD;
    std::fill(window.begin(), window.end(), (float)mean);
    recent = mean * NEIGHBOURHOOD;
    slot = 0;
    for (float& price : prices.literal) {
        if (price < 0) {
            price = (float)(recent / NEIGHBOURHOOD);
            continue;
        }
        recent += price - window[slot];
        window[slot] = price;
        slot = (slot + 1) % NEIGHBOURHOOD;
    }
    // A short copy's count fits its operation byte; so does that of most
    // literal runs between copies.
    prices.operations = op_count > 0 ? (float)(2.0 * op_bits / op_count) : 16.0f;
    return prices;
}

}  // namespace

Bytes encode_delta(Span old_file, Span new_file, const KeptRegion& kept, DeltaStats* stats,
                   const DeltaEffort& effort)
{
    Bytes kept_target;
    if ((int32_t)kept.length > 0)
        kept_target = rebuilt_file(old_file, new_file, kept);
    Span target = (int32_t)kept.length > 0 ? Span(kept_target) : new_file;
    Candidate best;
    bool have_best = false;
    DeltaPrices prices;
    for (int round = 0; round < std::max(1, effort.rounds); round++) {
        AlignOptions options{round == 0 ? nullptr : &prices, effort.thorough};
        std::vector<Match> matches = align_files(old_file, target, options);
        for (const StreamForm& form : effort.forms) {
            Candidate c = pack_candidate(old_file, target, matches, form);
            if (!have_best || c.total_bits < best.total_bits) {
                best = std::move(c);
                have_best = true;
            }
        }
        if (round + 1 < effort.rounds)
            prices = prices_of(best, target.size());
    }
    if (stats != nullptr)
        *stats = best.stats;
    return std::move(best.stream);
}

}  // namespace veyrand::delta
