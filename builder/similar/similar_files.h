// Which files of one set share content with which of another, by sampled
// content-defined fingerprints: the candidates for a file that moved or was
// renamed, found without comparing every pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace veyrand::similar {

// The distinct fingerprints of a file, sorted: a rolling hash over the
// bytes, sampled where its high bits are zero, so that a run of content
// gives the same fingerprints wherever it stands in a file.
std::vector<uint64_t> content_fingerprints(std::span<const uint8_t> bytes);

struct SimilarPair {
    size_t old_index = 0;
    size_t new_index = 0;
    double shared = 0;  // of the new file's fingerprints, the part the old file has too
};

struct SimilarityLimits {
    size_t per_new_file = 3;    // candidates kept for each new file, those sharing most
    double least_shared = 0.1;  // a pair sharing less is no candidate
    // A fingerprint found in more old files than this is boilerplate (a
    // licence header, a common table) that tells the files apart from none.
    size_t common_in = 8;
};

// How near an old file is to a new one by something else than content
// (their names): the greater, the nearer.
using Closeness = std::function<size_t(size_t old_index, size_t new_index)>;

// For each new file, the old files that share most of its fingerprints,
// best first; among those that share as much, the nearest by closeness,
// then the earlier. The work is one lookup in a sorted index per
// fingerprint of a new file, each touching at most common_in old files.
std::vector<SimilarPair> similar_pairs(const std::vector<std::vector<uint64_t>>& old_prints,
                                       const std::vector<std::vector<uint64_t>>& new_prints,
                                       const SimilarityLimits& limits = {},
                                       const Closeness& closeness = {});

}  // namespace veyrand::similar
