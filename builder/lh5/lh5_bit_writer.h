// Writes bits most significant first, as the decoder's bit reader takes them.
#pragma once

#include <cstdint>
#include <vector>

namespace veyrand::lh5 {

class BitWriter {
public:
    // Appends the low count bits of value (count up to 32).
    void put(uint32_t value, int count)
    {
        accumulator_ = (accumulator_ << count) | (uint64_t(value) & ((uint64_t(1) << count) - 1));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            bytes_.push_back(uint8_t(accumulator_ >> pending_));
        }
    }

    // Appends another writer's bits.
    void append(const BitWriter& other)
    {
        if (pending_ == 0) {
            bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
        } else {
            for (uint8_t b : other.bytes_)
                put(b, 8);
        }
        put(uint32_t(other.accumulator_), other.pending_);
    }

    uint64_t bit_count() const { return uint64_t(bytes_.size()) * 8 + uint64_t(pending_); }

    // Hands over the whole bytes written so far; the bits of an unfinished
    // byte stay for what follows.
    std::vector<uint8_t> take_whole_bytes()
    {
        std::vector<uint8_t> whole;
        whole.swap(bytes_);
        return whole;
    }

    // The bytes, the last one padded with zero bits.
    std::vector<uint8_t> finish()
    {
        if (pending_ > 0)
            put(0, 8 - pending_);
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t accumulator_ = 0;  // the low pending_ bits are not yet in bytes_
    int pending_ = 0;
};

}  // namespace veyrand::lh5
