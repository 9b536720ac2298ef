// The lh5 encoder. The input is cut into segments of half a megabyte that
// are encoded on separate threads and joined bit to bit. Each segment's
// matches are found once; the segment is then parsed twice by shortest path
// over literals and every usable match length: first priced by the
// statistics of a greedy parse, then by the statistics of the sections that
// the first parse falls into. The second parse is cut into coding sections
// by estimated and exact coded size. Segments depend only on the input,
// never on the number of threads, so the output is the same on every
// machine; a segment's matches may reach into the one before it, and run
// on past its end for as long as a match can be. A stream is packed a
// segment at a time as it arrives, with a bounded number in flight.
#include "lh5/lh5_encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "lh5/lh5_bit_writer.h"
#include "lh5/lh5_match_finder.h"
#include "lh5/lh5_sections.h"
#include "lh5/lh5_tokens.h"

namespace veyrand::lh5 {
namespace {

using namespace lh5;

constexpr size_t SEGMENT_SIZE = size_t(1) << 19;
// Tree nodes visited per position: deeper finds hardly anything more.
constexpr uint32_t SEARCH_DEPTH = 24;
// A match this long is taken as it stands: the positions inside it are not
// parsed on their own, which keeps long repeats fast.
constexpr uint32_t TAKE_AT_ONCE = 96;
// A third pass gains about 0.1% for a fifth more time.
constexpr int PARSE_PASSES = 2;

// Prices in 1/16 bit of every symbol and of every distance class with its
// extra bits, as a section's codes would charge them.
struct CostModel {
    std::array<uint32_t, SYMBOL_COUNT> symbol{};
    std::array<uint32_t, POSITION_COUNT> distance_class{};
};

template <size_t N>
void prices(const std::array<uint32_t, N>& freq, std::array<uint32_t, N>& price)
{
    double total = 0;
    for (uint32_t f : freq)
        total += f;
    const double cap = 16.0 * 18;
    for (size_t s = 0; s < N; ++s) {
        double f = freq[s] ? double(freq[s]) : 0.4;
        double bits = total > 0 ? 16.0 * std::log2((total + 1) / f) : 16.0 * 8;
        price[s] = uint32_t(std::clamp(bits, 16.0, cap));
    }
}

CostModel model_of(const Histogram& hist)
{
    CostModel model;
    prices(hist.symbols, model.symbol);
    prices(hist.classes, model.distance_class);
    for (int c = 0; c < POSITION_COUNT; ++c)
        model.distance_class[c] += 16 * class_extra_bits(c);
    return model;
}

// The matches of every position of a segment, found once and shared by all
// the parses of that segment.
struct SegmentMatches {
    std::vector<uint32_t> first;  // matches of position i are first[i] .. first[i + 1]
    std::vector<Match> matches;
    std::vector<uint8_t> inside;  // 1: inside a match taken at once, not a parse point
};

SegmentMatches find_matches(std::span<const uint8_t> data, size_t begin, size_t end)
{
    MatchFinder finder(data, SEARCH_DEPTH);
    for (size_t p = begin > WINDOW_SIZE ? begin - WINDOW_SIZE : 0; p < begin; ++p)
        finder.skip(uint32_t(p));
    size_t n = end - begin;
    SegmentMatches seg;
    seg.first.assign(n + 1, 0);
    seg.inside.assign(n, 0);
    seg.matches.reserve(n);
    std::vector<Match> found;
    for (size_t i = 0; i < n;) {
        finder.find(uint32_t(begin + i), found);
        seg.first[i] = uint32_t(seg.matches.size());
        seg.matches.insert(seg.matches.end(), found.begin(), found.end());
        ++i;
        // Taken at once only where the match, cut at the segment's end, is
        // still a match: from two bytes before the end it is cut below
        // MIN_MATCH, and the last byte, skipped for it, would leave the
        // segment's end reached by no token.
        if (!found.empty() && found.back().length >= TAKE_AT_ONCE && n - (i - 1) >= MIN_MATCH) {
            size_t stop = std::min(n, i - 1 + found.back().length);
            for (; i < stop; ++i) {
                seg.first[i] = uint32_t(seg.matches.size());
                seg.inside[i] = 1;
                finder.skip(uint32_t(begin + i));
            }
        }
    }
    seg.first[n] = uint32_t(seg.matches.size());
    return seg;
}

// Token statistics of a greedy parse (longest match everywhere), the first
// price model before any real parse exists.
Histogram greedy_histogram(std::span<const uint8_t> bytes, const SegmentMatches& seg)
{
    Histogram hist;
    size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        uint32_t count = seg.first[i + 1] - seg.first[i];
        if (count) {
            const Match& m = seg.matches[seg.first[i + 1] - 1];
            uint32_t len = std::min<uint32_t>(m.length, uint32_t(n - i));
            if (len >= MIN_MATCH) {
                hist.add({length_symbol(len), m.distance});
                i += len;
                continue;
            }
        }
        hist.add({bytes[i], 0});
        ++i;
    }
    return hist;
}

// A price model for a range of the segment's bytes.
struct PricedRange {
    size_t end;
    CostModel model;
};

// The cheapest sequence of tokens for the segment's bytes under the given
// prices: a shortest path over the positions, each literal and each usable
// match length an edge.
std::vector<Token> parse(std::span<const uint8_t> bytes, const SegmentMatches& seg,
                         const std::vector<PricedRange>& ranges)
{
    constexpr uint32_t UNREACHED = std::numeric_limits<uint32_t>::max();
    size_t n = bytes.size();
    std::vector<uint32_t> cost(n + 1, UNREACHED);
    // The token that ends at each position: its length, and its distance
    // in the high half.
    std::vector<uint32_t> edge(n + 1, 0);
    cost[0] = 0;
    size_t range = 0;
    for (size_t i = 0; i < n; ++i) {
        while (i >= ranges[range].end)
            ++range;
        if (seg.inside[i])
            continue;
        const CostModel& m = ranges[range].model;
        uint32_t here = cost[i];
        uint32_t lit = here + m.symbol[bytes[i]];
        if (lit < cost[i + 1]) {
            cost[i + 1] = lit;
            edge[i + 1] = 1;
        }
        uint32_t first = seg.first[i], last = seg.first[i + 1];
        if (first == last)
            continue;
        uint32_t room = uint32_t(std::min<size_t>(MAX_MATCH, n - i));
        // For each length, the cheapest distance among the matches that reach it.
        uint32_t cheapest = UNREACHED;
        uint32_t cheapest_dist = 0;
        for (uint32_t k = last; k-- > first;) {
            const Match& mt = seg.matches[k];
            uint32_t c = m.distance_class[distance_class(mt.distance)];
            if (c < cheapest) {
                cheapest = c;
                cheapest_dist = mt.distance;
            }
            uint32_t lo = k > first ? seg.matches[k - 1].length + 1 : MIN_MATCH;
            uint32_t hi = std::min<uint32_t>(mt.length, room);
            // Branch-free, so that the compiler can do several lengths at once.
            uint32_t base = here + cheapest;
            uint32_t tag = cheapest_dist << 16;
            const uint32_t* length_price = &m.symbol[length_symbol(0)];
            uint32_t* to_cost = &cost[i];
            uint32_t* to_edge = &edge[i];
            for (uint32_t len = lo; len <= hi; ++len) {
                uint32_t total = base + length_price[len];
                bool better = total < to_cost[len];
                to_cost[len] = better ? total : to_cost[len];
                to_edge[len] = better ? (tag | len) : to_edge[len];
            }
        }
    }
    // Walk the path back from the end: once to count it, once to write it.
    // Every step goes back at least a byte, so each walk takes at most n
    // steps; a position that no token reaches would hold the walk where it
    // stands, so it is refused as the fault of the matches handed in.
    size_t count = 0;
    for (size_t p = n; p > 0; p -= edge[p] & 0xFFFF) {
        if ((edge[p] & 0xFFFF) == 0)
            throw std::logic_error("lh5 parse: a position that no token reaches");
        ++count;
    }
    std::vector<Token> tokens(count);
    for (size_t p = n; p > 0;) {
        uint32_t len = edge[p] & 0xFFFF;
        if (len == 1)
            tokens[--count] = {bytes[p - 1], 0};
        else
            tokens[--count] = {length_symbol(len), uint16_t(edge[p] >> 16)};
        p -= len;
    }
    return tokens;
}

// Price models for the byte ranges of the sections that cuts make of tokens.
std::vector<PricedRange> section_prices(std::span<const Token> tokens,
                                        const std::vector<size_t>& cuts)
{
    std::vector<PricedRange> ranges;
    size_t pos = 0;
    for (size_t s = 0; s + 1 < cuts.size(); ++s) {
        Histogram hist;
        for (size_t t = cuts[s]; t < cuts[s + 1]; ++t) {
            hist.add(tokens[t]);
            pos += tokens[t].symbol < LITERAL_COUNT ? 1 : symbol_length(tokens[t].symbol);
        }
        ranges.push_back({pos, model_of(hist)});
    }
    ranges.back().end = std::numeric_limits<size_t>::max();
    return ranges;
}

// A segment's tokens and the starts of its sections (and, last, the
// number of tokens).
struct ParsedSegment {
    std::vector<Token> tokens;
    std::vector<size_t> cuts;
};

// Its work is bounded by the segment's size: at most SEARCH_DEPTH tree nodes
// per position to find the matches, at most MAX_MATCH lengths per position
// in each parse, a step per byte at most to walk each path back.
ParsedSegment parse_segment(std::span<const uint8_t> data, size_t begin, size_t end)
{
    std::span<const uint8_t> bytes = data.subspan(begin, end - begin);
    SegmentMatches seg = find_matches(data, begin, end);
    std::vector<PricedRange> ranges{
        {std::numeric_limits<size_t>::max(), model_of(greedy_histogram(bytes, seg))}};
    ParsedSegment parsed;
    for (int pass = 0; pass < PARSE_PASSES; ++pass) {
        parsed.tokens = parse(bytes, seg, ranges);
        bool last = pass + 1 == PARSE_PASSES;
        parsed.cuts = split_sections(parsed.tokens, last ? SplitEffort::full : SplitEffort::rough);
        if (!last)
            ranges = section_prices(parsed.tokens, parsed.cuts);
    }
    return parsed;
}

BitWriter encode_segment(std::span<const uint8_t> data, size_t begin, size_t end)
{
    ParsedSegment parsed = parse_segment(data, begin, end);
    BitWriter out;
    for (size_t s = 0; s + 1 < parsed.cuts.size(); ++s)
        write_section(
            out,
            std::span(parsed.tokens).subspan(parsed.cuts[s], parsed.cuts[s + 1] - parsed.cuts[s]));
    return out;
}

// The bits of a segment's sections shared out over its bytes, into bits.
void segment_byte_bits(std::span<const uint8_t> data, size_t begin, size_t end, float* bits)
{
    ParsedSegment parsed = parse_segment(data, begin, end);
    std::vector<uint32_t> token_bits;
    size_t at = 0;
    for (size_t s = 0; s + 1 < parsed.cuts.size(); ++s) {
        std::span<const Token> tokens =
            std::span(parsed.tokens).subspan(parsed.cuts[s], parsed.cuts[s + 1] - parsed.cuts[s]);
        uint64_t header = section_token_bits(tokens, token_bits);
        size_t first = at;
        for (size_t k = 0; k < tokens.size(); ++k) {
            uint32_t length = tokens[k].symbol < 256 ? 1 : symbol_length(tokens[k].symbol);
            for (uint32_t b = 0; b < length; ++b)
                bits[at + b] = float(token_bits[k]) / float(length);
            at += length;
        }
        float share = float(header) / float(at - first);
        for (size_t b = first; b < at; ++b)
            bits[b] += share;
    }
}

// Runs work(k) for every segment k of input on up to `workers` threads (0:
// lh5_workers()); a failure on a worker (out of memory) is handed on.
template <class Work>
void for_each_segment(size_t segments, unsigned workers_wanted, const Work& work)
{
    size_t workers = std::min<size_t>(segments, workers_wanted ? workers_wanted : lh5_workers());
    if (workers <= 1) {
        for (size_t k = 0; k < segments; ++k)
            work(k);
        return;
    }
    std::atomic<size_t> next{0};
    std::vector<std::exception_ptr> failures(workers);
    {
        std::vector<std::jthread> pool;
        for (size_t w = 0; w < workers; ++w)
            pool.emplace_back([&, w] {
                try {
                    for (size_t k; (k = next.fetch_add(1)) < segments;)
                        work(k);
                } catch (...) {
                    failures[w] = std::current_exception();
                    next = segments;
                }
            });
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// Segments waiting or in work per thread: one being encoded, one ready for
// the thread to take next.
constexpr size_t IN_FLIGHT_PER_WORKER = 2;
// Each segment in work takes some 10 to 20 MB for its matches and parses;
// this many keep the encoder's memory bounded on a machine of any size.
constexpr unsigned WORKERS_MAX = 8;

}  // namespace

unsigned lh5_workers()
{
    if (const char* wanted = std::getenv("VEYRAND_THREADS")) {
        char* end = nullptr;
        unsigned long n = std::strtoul(wanted, &end, 10);
        if (end != wanted && *end == '\0' && n >= 1 && n <= 1024)
            return unsigned(n);
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, WORKERS_MAX);
}

// One segment and what its thread makes of it.
struct Lh5StreamEncoder::Job {
    std::vector<uint8_t>
        data;  // the segment, the window before it and the reach of matches after it
    size_t begin = 0, end = 0;  // the segment within data
    BitWriter packed;
    bool done = false;  // set by the thread that encoded it, under the pool's lock
    std::exception_ptr failure;

    void run()
    {
        try {
            packed = encode_segment(data, begin, end);
        } catch (...) {
            failure = std::current_exception();
        }
        data = {};
    }
};

// Threads that take jobs in the order they are submitted.
class Lh5StreamEncoder::Pool {
public:
    explicit Pool(size_t threads)
    {
        for (size_t t = 0; t < threads; ++t)
            threads_.emplace_back([this] { serve(); });
    }

    // Jobs not yet taken are dropped; those in work are finished first.
    ~Pool()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        threads_.clear();
    }

    void submit(Job* job)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(job);
        }
        work_.notify_one();
    }

    bool done(const Job& job)
    {
        std::lock_guard lock(mutex_);
        return job.done;
    }

    void wait(const Job& job)
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return job.done; });
    }

private:
    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            Job* job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            job->run();
            lock.lock();
            job->done = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_, finished_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

Lh5StreamEncoder::Lh5StreamEncoder(Sink sink, unsigned workers_wanted) : sink_(std::move(sink))
{
    unsigned workers = workers_wanted ? workers_wanted : lh5_workers();
    in_flight_max_ = IN_FLIGHT_PER_WORKER * workers;
    if (workers > 1)
        pool_ = std::make_unique<Pool>(workers);
}

Lh5StreamEncoder::~Lh5StreamEncoder() = default;

void Lh5StreamEncoder::write(std::span<const uint8_t> bytes)
{
    // Taken a segment at a time, so that what is gathered stays one
    // segment and its surroundings however large the piece.
    while (!bytes.empty()) {
        size_t n = std::min(bytes.size(), SEGMENT_SIZE);
        gathered_.insert(gathered_.end(), bytes.begin(), bytes.begin() + n);
        stream_end_ += n;
        bytes = bytes.subspan(n);
        dispatch_ready(false);
    }
}

uint64_t Lh5StreamEncoder::finish()
{
    dispatch_ready(true);
    hand_over_done(0);
    std::vector<uint8_t> last = joined_.finish();
    packed_out_ += last.size();
    if (!last.empty())
        sink_(last);
    return packed_out_;
}

// Dispatches every segment whose bytes, and the bytes its matches may run
// on into, have all arrived; at the end, the rest.
void Lh5StreamEncoder::dispatch_ready(bool at_end)
{
    while (next_segment_ < stream_end_) {
        if (!at_end && stream_end_ < next_segment_ + SEGMENT_SIZE + MAX_MATCH)
            return;
        uint64_t end = std::min<uint64_t>(stream_end_, next_segment_ + SEGMENT_SIZE);
        dispatch(next_segment_, end);
        next_segment_ = end;
    }
}

void Lh5StreamEncoder::dispatch(uint64_t begin, uint64_t end)
{
    auto job = std::make_unique<Job>();
    uint64_t from = begin - std::min<uint64_t>(begin, WINDOW_SIZE);
    uint64_t to = std::min<uint64_t>(stream_end_, end + MAX_MATCH);
    job->data.assign(gathered_.begin() + ptrdiff_t(from - gathered_start_),
                     gathered_.begin() + ptrdiff_t(to - gathered_start_));
    job->begin = size_t(begin - from);
    job->end = size_t(end - from);
    // The next segment reaches back one window from this one's end.
    uint64_t keep_from = end - std::min<uint64_t>(end, WINDOW_SIZE);
    gathered_.erase(gathered_.begin(), gathered_.begin() + ptrdiff_t(keep_from - gathered_start_));
    gathered_start_ = keep_from;
    in_flight_.push_back(std::move(job));
    if (pool_) {
        pool_->submit(in_flight_.back().get());
        hand_over_done(in_flight_max_);
    } else {
        in_flight_.back()->run();
        hand_over_done(0);
    }
}

// Hands over the segments at the front that are done, waiting for them
// while more than keep are in flight.
void Lh5StreamEncoder::hand_over_done(size_t keep)
{
    while (!in_flight_.empty()) {
        Job& front = *in_flight_.front();
        if (pool_) {
            if (in_flight_.size() <= keep && !pool_->done(front))
                return;
            pool_->wait(front);
        }
        hand_over(front);
        in_flight_.pop_front();
    }
}

// Joins a segment's bits to those before it and hands over the whole bytes.
void Lh5StreamEncoder::hand_over(Job& job)
{
    if (job.failure)
        std::rethrow_exception(job.failure);
    joined_.append(job.packed);
    job.packed = {};
    std::vector<uint8_t> whole = joined_.take_whole_bytes();
    packed_out_ += whole.size();
    if (!whole.empty())
        sink_(whole);
}

std::vector<uint8_t> lh5_encode(std::span<const uint8_t> input) { return lh5_encode(input, 0); }

std::vector<uint8_t> lh5_encode(std::span<const uint8_t> input, unsigned workers_wanted)
{
    std::vector<uint8_t> packed;
    Lh5StreamEncoder encoder(
        [&](std::span<const uint8_t> bytes) {
            packed.insert(packed.end(), bytes.begin(), bytes.end());
        },
        workers_wanted);
    encoder.write(input);
    encoder.finish();
    return packed;
}

std::vector<float> lh5_byte_bits(std::span<const uint8_t> input)
{
    std::vector<float> bits(input.size(), 0.0f);
    size_t segments = (input.size() + SEGMENT_SIZE - 1) / SEGMENT_SIZE;
    for_each_segment(segments, 0, [&](size_t k) {
        size_t begin = k * SEGMENT_SIZE;
        segment_byte_bits(input, begin, std::min(input.size(), begin + SEGMENT_SIZE),
                          bits.data() + begin);
    });
    return bits;
}

}  // namespace veyrand::lh5
