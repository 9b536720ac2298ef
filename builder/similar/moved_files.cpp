// Moves chosen in rounds: every new file still without a move tries its
// best old candidate not yet taken, the tries of a round are weighed on
// all cores, and the old files go to the tries that save most. A new file
// whose try lost or did not pay tries its next candidate in the next
// round, so the work is about one delta per new file that has a candidate.
#include "similar/moved_files.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "lh5/lh5_encoder.h"
#include "similar/similar_files.h"
#include "system/mapped_file.h"

namespace veyrand::similar {

namespace fs = std::filesystem;
using Span = std::span<const uint8_t>;

namespace {

std::string dir_of(const std::string& name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

std::string base_of(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// Among old files that share as much, the one whose name is nearest: the
// same file name first, then the longest common start of the paths. Many
// copies of one file (the same program under several names) then each
// find their own.
size_t name_closeness(const std::string& old_name, const std::string& new_name)
{
    auto mismatch = std::mismatch(old_name.begin(), old_name.end(), new_name.begin(),
                                  new_name.end());
    size_t common = (size_t)(mismatch.first - old_name.begin());
    return (base_of(old_name) == base_of(new_name) ? 1u << 20 : 0) + common;
}

std::vector<std::vector<uint64_t>> prints_of(const fs::path& root,
                                             const std::vector<std::string>& names)
{
    std::vector<std::vector<uint64_t>> prints;
    for (const std::string& name : names) {
        try {
            system::MappedFile file(root / name);
            prints.push_back(content_fingerprints(file.bytes()));
        } catch (const std::exception&) {
            prints.emplace_back();  // no candidate: the add entry's own reading says what is wrong
        }
    }
    return prints;
}

struct Try {
    size_t new_index = 0;
    size_t old_index = 0;
    int64_t saving = 0;  // packed bytes the stream saves against the file whole; 0: no move
    std::shared_ptr<const delta::Bytes> delta;
};

// The stream from old to new and what it saves; packed_whole keeps the new
// file's packed size for its next try.
void weigh(Try& t, const MoveSearch& s, std::optional<size_t>& packed_whole)
{
    try {
        system::MappedFile old_map(s.old_dir / s.sources[t.old_index]),
            new_map(s.new_dir / s.destinations[t.new_index]);
        Span old_bytes = old_map.bytes(), new_bytes = new_map.bytes();
        if (delta::file_checksum(old_bytes) == delta::file_checksum(new_bytes))
            return;
        delta::DeltaStats stats;
        auto stream = std::make_shared<delta::Bytes>(
            encode_delta(old_bytes, new_bytes, {}, &stats));
        MoveFigures figures{new_bytes.size(), stats.copied, 0, 0};
        if (stream->size() >= new_bytes.size() || !files_related(figures))
            return;
        if (!packed_whole)
            packed_whole = lh5::lh5_encode(new_bytes).size();
        figures.packed_whole = *packed_whole;
        figures.packed_stream = lh5::lh5_encode(*stream).size();
        if (!move_pays(figures))
            return;
        t.saving = (int64_t)(figures.packed_whole - figures.packed_stream);
        t.delta = std::move(stream);
    } catch (const std::exception&) {
        t.saving = 0;  // the files go as a delete and an add, whose reading reports it
    }
}

// Tries weighed at once. A delta of a large file holds tables several
// times its size, and packing a large file already spreads over the cores:
// on a tree of 700 moved files of 43 MB, more than two at once gained no
// time and each added about 70 MB.
constexpr size_t WEIGHED_AT_ONCE = 2;

// A round's tries each touch another new file, so they share nothing but
// the search.
void weigh_all(std::vector<Try>& tries, const MoveSearch& s,
               std::vector<std::optional<size_t>>& packed_whole)
{
    std::atomic<size_t> next{0};
    size_t workers = std::min<size_t>(
        {tries.size(), WEIGHED_AT_ONCE, std::max<size_t>(1, std::thread::hardware_concurrency())});
    std::vector<std::jthread> pool;
    for (size_t w = 0; w < workers; w++)
        pool.emplace_back([&] {
            for (size_t k; (k = next.fetch_add(1)) < tries.size();)
                weigh(tries[k], s, packed_whole[tries[k].new_index]);
        });
}

}  // namespace

bool files_related(const MoveFigures& f) { return f.copied * 3 >= f.new_size; }

bool move_pays(const MoveFigures& f)
{
    if (!files_related(f) || f.packed_stream >= f.packed_whole)
        return false;
    uint64_t saving = f.packed_whole - f.packed_stream;
    return saving >= MOVE_SAVING_MIN && saving * 8 >= f.packed_whole;
}

std::vector<ChosenMove> choose_moves(const MoveSearch& s)
{
    if (s.sources.empty() || s.destinations.empty())
        return {};
    std::vector<SimilarPair> pairs = similar_pairs(
        prints_of(s.old_dir, s.sources), prints_of(s.new_dir, s.destinations), {},
        [&](size_t o, size_t n) { return name_closeness(s.sources[o], s.destinations[n]); });
    std::vector<std::vector<size_t>> candidates(s.destinations.size());  // old files, best first
    for (const SimilarPair& p : pairs)
        if (!s.same_directory_only ||
            dir_of(s.sources[p.old_index]) == dir_of(s.destinations[p.new_index]))
            candidates[p.new_index].push_back(p.old_index);

    std::vector<size_t> tried(s.destinations.size(), 0);
    std::vector<bool> settled(s.destinations.size(), false), old_taken(s.sources.size(), false);
    std::vector<std::optional<size_t>> packed_whole(s.destinations.size());
    std::vector<ChosenMove> chosen;
    for (;;) {
        std::vector<Try> tries;
        for (size_t n = 0; n < s.destinations.size(); n++) {
            while (!settled[n] && tried[n] < candidates[n].size() &&
                   old_taken[candidates[n][tried[n]]])
                tried[n]++;
            if (settled[n] || tried[n] == candidates[n].size())
                continue;
            tries.push_back({n, candidates[n][tried[n]++], 0, nullptr});
        }
        if (tries.empty())
            break;
        weigh_all(tries, s, packed_whole);
        std::stable_sort(tries.begin(), tries.end(),
                         [](const Try& a, const Try& b) { return a.saving > b.saving; });
        for (const Try& t : tries) {
            if (t.saving == 0 || old_taken[t.old_index])
                continue;
            old_taken[t.old_index] = true;
            settled[t.new_index] = true;
            chosen.push_back({s.sources[t.old_index], s.destinations[t.new_index], t.delta});
        }
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const ChosenMove& a, const ChosenMove& b) { return a.new_name < b.new_name; });
    return chosen;
}

}  // namespace veyrand::similar
