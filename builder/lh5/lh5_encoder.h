// The lh5 encoder: LZSS over an 8 KiB window, coded in sections with static
// Huffman codes, as the installer's block decoder reads it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "lh5/lh5_bit_writer.h"

namespace veyrand::lh5 {

// The packed bytes of input; decoding them gives input back exactly.
std::vector<uint8_t> lh5_encode(std::span<const uint8_t> input);

// The same bytes, made with at most `workers` threads (0: as many as
// lh5_workers() gives); the output never depends on the number.
std::vector<uint8_t> lh5_encode(std::span<const uint8_t> input, unsigned workers);

// The threads an encoder takes when none are asked for: VEYRAND_THREADS
// when it holds a number from 1 up, else one per core up to eight.
unsigned lh5_workers();

// Packs a stream that arrives piece by piece into the same bytes that
// lh5_encode makes of the whole. Its memory does not grow with the stream:
// it holds the segment being gathered and a bounded number of segments in
// flight on its threads, and hands the packed bytes to the sink in order as
// segments complete.
class Lh5StreamEncoder {
public:
    using Sink = std::function<void(std::span<const uint8_t>)>;

    explicit Lh5StreamEncoder(Sink sink, unsigned workers = 0);
    ~Lh5StreamEncoder();
    Lh5StreamEncoder(const Lh5StreamEncoder&) = delete;
    Lh5StreamEncoder& operator=(const Lh5StreamEncoder&) = delete;

    // Takes the next bytes of the stream.
    void write(std::span<const uint8_t> bytes);
    // Packs the rest and hands over the last byte, padded; returns the
    // packed size. Nothing may be written after it.
    uint64_t finish();

    uint64_t bytes_in() const { return stream_end_; }

private:
    struct Job;
    class Pool;

    void dispatch_ready(bool at_end);
    void dispatch(uint64_t begin, uint64_t end);
    void hand_over(Job& job);
    void hand_over_done(size_t keep_in_flight);

    Sink sink_;
    size_t in_flight_max_;
    std::deque<std::unique_ptr<Job>> in_flight_;  // in stream order
    // Declared after the jobs, so that its threads stop before the jobs go.
    std::unique_ptr<Pool> pool_;     // empty: segments encoded on the caller's thread
    std::vector<uint8_t> gathered_;  // stream bytes from gathered_start_ on
    uint64_t gathered_start_ = 0;
    uint64_t stream_end_ = 0;    // bytes written so far
    uint64_t next_segment_ = 0;  // stream position of the next segment to dispatch
    lh5::BitWriter joined_;      // the bits of the last byte not yet handed over
    uint64_t packed_out_ = 0;
};

// What the packed form of input spends on each input byte, in bits: a
// literal's code; a match's codes shared evenly by the bytes it covers; each
// section's header shared by the bytes of its section. The sum is the bit
// length of lh5_encode(input), which tells a caller what lh5 makes of each
// part of what it hands over.
std::vector<float> lh5_byte_bits(std::span<const uint8_t> input);

}  // namespace veyrand::lh5
