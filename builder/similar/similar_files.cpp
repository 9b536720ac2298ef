// Sampled content fingerprints and the pairing of files by them.
#include "similar/similar_files.h"

#include <algorithm>
#include <array>
#include <map>

namespace veyrand::similar {
namespace {

// One fingerprint in about 32 bytes: enough for files of a few hundred
// bytes to have several, few enough to index trees of many megabytes.
constexpr int SAMPLE_BITS = 5;

// A random 64-bit value for each byte value, the same on every run.
std::array<uint64_t, 256> make_gear()
{
    std::array<uint64_t, 256> gear{};
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint64_t& g : gear) {
        state += 0x9E3779B97F4A7C15u;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        g = z ^ (z >> 31);
    }
    return gear;
}

const std::array<uint64_t, 256> GEAR = make_gear();

}  // namespace

// Each shift pushes a byte's part one bit up, so the hash depends on the
// last 64 bytes alone: the same 64 bytes give the same value anywhere.
std::vector<uint64_t> content_fingerprints(std::span<const uint8_t> bytes)
{
    std::vector<uint64_t> prints;
    uint64_t h = 0;
    for (uint8_t b : bytes) {
        h = (h << 1) + GEAR[b];
        if ((h >> (64 - SAMPLE_BITS)) == 0)
            prints.push_back(h);
    }
    std::sort(prints.begin(), prints.end());
    prints.erase(std::unique(prints.begin(), prints.end()), prints.end());
    return prints;
}

std::vector<SimilarPair> similar_pairs(const std::vector<std::vector<uint64_t>>& old_prints,
                                       const std::vector<std::vector<uint64_t>>& new_prints,
                                       const SimilarityLimits& limits, const Closeness& closeness)
{
    // Every fingerprint of every old file with the file it is in, sorted
    // by fingerprint: the files holding one are a run of the index.
    std::vector<std::pair<uint64_t, size_t>> index;
    for (size_t k = 0; k < old_prints.size(); k++)
        for (uint64_t p : old_prints[k])
            index.emplace_back(p, k);
    std::sort(index.begin(), index.end());

    std::vector<SimilarPair> pairs;
    for (size_t n = 0; n < new_prints.size(); n++) {
        const std::vector<uint64_t>& prints = new_prints[n];
        if (prints.empty())
            continue;
        std::map<size_t, size_t> shared;  // old file -> fingerprints in common
        for (uint64_t p : prints) {
            auto first = std::lower_bound(index.begin(), index.end(), std::make_pair(p, size_t{0}));
            auto last = first;
            while (last != index.end() && last->first == p &&
                   (size_t)(last - first) <= limits.common_in)
                ++last;
            if ((size_t)(last - first) > limits.common_in)
                continue;
            for (auto it = first; it != last; ++it)
                shared[it->second]++;
        }
        std::vector<SimilarPair> found;
        for (const auto& [old_index, count] : shared) {
            double part = (double)count / (double)prints.size();
            if (part >= limits.least_shared)
                found.push_back({old_index, n, part});
        }
        // The earlier old file wins a full tie, so the choice is the same on every run.
        auto near = [&](const SimilarPair& p) {
            return closeness ? closeness(p.old_index, p.new_index) : 0;
        };
        std::stable_sort(found.begin(), found.end(),
                         [&](const SimilarPair& a, const SimilarPair& b) {
                             return a.shared != b.shared ? a.shared > b.shared : near(a) > near(b);
                         });
        if (found.size() > limits.per_new_file)
            found.resize(limits.per_new_file);
        pairs.insert(pairs.end(), found.begin(), found.end());
    }
    return pairs;
}

}  // namespace veyrand::similar
