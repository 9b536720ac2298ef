// Writing a delta stream along an alignment, and replaying one as the
// installer does.
#include <algorithm>
#include <cstring>

#include "delta/delta.h"
#include "format/checksum.h"

namespace veyrand::delta {
namespace {

using Span = std::span<const uint8_t>;

class StreamWriter {
public:
    StreamWriter(Bytes& out, DeltaStats& stats, Span new_file, uint32_t parts_max,
                 StreamSources* sources)
        : out_(out), stats_(stats), new_(new_file), parts_max_(parts_max), sources_(sources)
    {
    }

    // One operation per 65535 bytes, the last in the one-byte form when its
    // count fits: no encoding of the same run takes fewer bytes. Yet a run
    // of a few full one-byte copies (7F 7F 45) packs smaller than the
    // extended form (40 C5 00), whose count byte lh5 can seldom match, so
    // copies and skips up to parts_max short counts go that way. literals
    // points into the new file.
    void operation(uint8_t op, uint64_t count, const uint8_t* literals)
    {
        while (count > 0) {
            uint32_t n = (uint32_t)std::min<uint64_t>(count, OP_EXTENDED_COUNT_MAX);
            // A copy or skip a few times the short count goes as that many
            // one-byte operations where the form asks for it.
            if (literals == nullptr && n > OP_SHORT_COUNT_MAX &&
                n <= parts_max_ * OP_SHORT_COUNT_MAX)
                n = OP_SHORT_COUNT_MAX;
            if (n <= OP_SHORT_COUNT_MAX) {
                out_.push_back((uint8_t)(op | n));
            } else {
                out_.push_back(op);
                out_.push_back((uint8_t)(n & 0xFF));
                out_.push_back((uint8_t)(n >> 8));
            }
            if (sources_ != nullptr)
                sources_->resize(out_.size(), 0);
            if (literals != nullptr) {
                out_.insert(out_.end(), literals, literals + n);
                if (sources_ != nullptr)
                    for (uint32_t k = 0; k < n; k++)
                        sources_->push_back((uint32_t)(literals - new_.data()) + k + 1);
                literals += n;
                stats_.literal += n;
            }
            if (op == OP_COPY)
                stats_.copied += n;
            stats_.operations++;
            count -= n;
        }
    }

    void end_marker()
    {
        out_.insert(out_.end(), {0, 0, 0});
        if (sources_ != nullptr)
            sources_->resize(out_.size(), 0);
    }

private:
    Bytes& out_;
    DeltaStats& stats_;
    Span new_;
    uint32_t parts_max_;
    StreamSources* sources_;
};

}  // namespace

uint16_t file_checksum(Span bytes, uint32_t start, uint32_t length)
{
    return ::file_checksum(bytes.data(), (uint32_t)bytes.size(), start, length);
}

namespace {

// Counts, along one diagonal (old index = new index + shift), the bytes of
// new[from, to) that equal the old file in runs of at least run_min, for
// new indexes below the place it has reached. It moves forward only and
// holds no table, so a gap of any size costs no memory.
class UsableCounter {
public:
    UsableCounter(Span old_gap, Span new_gap, int64_t shift, uint64_t from, uint64_t to,
                  uint64_t run_min)
        : old_(old_gap), new_(new_gap), shift_(shift), from_(from), to_(to), run_min_(run_min)
    {
    }

    uint64_t up_to(uint64_t place)
    {
        for (; at_ < place; at_++) {
            int64_t o = (int64_t)at_ + shift_;
            bool equal = at_ >= from_ && at_ < to_ && o >= 0 && (uint64_t)o < old_.size() &&
                         old_[o] == new_[at_];
            run_ = equal ? run_ + 1 : 0;
            if (run_ == run_min_)
                usable_ += run_min_;
            else if (run_ > run_min_)
                usable_ += 1;
        }
        return usable_;
    }

private:
    Span old_, new_;
    int64_t shift_;
    uint64_t from_, to_;
    uint64_t run_min_;
    uint64_t at_ = 0, run_ = 0, usable_ = 0;
};

class GapWriter {
public:
    GapWriter(StreamWriter& writer, Span old_gap, Span new_gap, uint64_t run_min)
        : w_(writer), old_(old_gap), new_(new_gap), run_min_(run_min)
    {
    }

    // A counter of the bytes this writer copies along one diagonal.
    UsableCounter counter(int64_t shift, uint64_t from, uint64_t to) const
    {
        return UsableCounter(old_, new_, shift, from, to, run_min_);
    }

    // new[j0, j1) against the old bytes at j + shift, which the read has
    // reached: equal runs copied, the rest replacing the old bytes.
    void diagonal(uint64_t j0, uint64_t j1, int64_t shift)
    {
        uint64_t literal_from = j0;
        uint64_t j = j0;
        while (j < j1) {
            uint64_t run = 0;
            while (j + run < j1 && old_[j + run + shift] == new_[j + run])
                run++;
            if (run >= run_min_) {
                replace(literal_from, j);
                w_.operation(OP_COPY, run, nullptr);
                j += run;
                literal_from = j;
            } else {
                j += run + 1;
            }
        }
        replace(literal_from, j1);
    }

    void replace(uint64_t from, uint64_t to)
    {
        w_.operation(OP_REPLACE, to - from, new_.data() + from);
    }
    void insert(uint64_t from, uint64_t to)
    {
        w_.operation(OP_INSERT, to - from, new_.data() + from);
    }
    void skip(uint64_t count) { w_.operation(OP_SKIP, count, nullptr); }

private:
    StreamWriter& w_;
    Span old_;
    Span new_;
    uint64_t run_min_;
};

// A gap between two matches: the new bytes follow the diagonal of the match
// before (old index = new index) up to a switch point, then the diagonal of
// the match after; the switch skips or inserts the difference in length.
// The switch point is where the most bytes can be copied along the two.
// After the last match (final) only the first diagonal counts and the old
// file's rest is never read.
void write_gap(StreamWriter& writer, Span old_gap, Span new_gap, bool final, uint64_t run_min)
{
    GapWriter g(writer, old_gap, new_gap, run_min);
    uint64_t ln = new_gap.size(), lo = old_gap.size();
    if (ln == 0) {
        if (!final)
            g.skip(lo);
        return;
    }
    if (lo == 0) {
        g.insert(0, ln);
        return;
    }
    if (final) {
        uint64_t along = std::min(ln, lo);
        g.diagonal(0, along, 0);
        g.insert(along, ln);
        return;
    }
    if (lo >= ln) {
        uint64_t k = lo - ln;
        uint64_t b_total = g.counter((int64_t)k, 0, ln).up_to(ln);
        UsableCounter a = g.counter(0, 0, ln), b = g.counter((int64_t)k, 0, ln);
        uint64_t best = 0, best_s = 0;
        for (uint64_t s = 0; s <= ln; s++) {
            uint64_t gain = a.up_to(s) + (b_total - b.up_to(s));
            if (gain >= best) {
                best = gain;
                best_s = s;
            }
        }
        g.diagonal(0, best_s, 0);
        g.skip(k);
        g.diagonal(best_s, ln, (int64_t)k);
    } else {
        uint64_t k = ln - lo;
        uint64_t b_total = g.counter(-(int64_t)k, k, ln).up_to(ln);
        UsableCounter a = g.counter(0, 0, lo), b = g.counter(-(int64_t)k, k, ln);
        uint64_t best = 0, best_s = 0;
        for (uint64_t s = 0; s <= lo; s++) {
            uint64_t gain = a.up_to(s) + (b_total - b.up_to(s + k));
            if (gain >= best) {
                best = gain;
                best_s = s;
            }
        }
        g.diagonal(0, best_s, 0);
        g.insert(best_s, best_s + k);
        g.diagonal(best_s + k, ln, -(int64_t)k);
    }
}

}  // namespace

Bytes write_delta_stream(Span old_file, Span new_file, const std::vector<Match>& matches,
                         DeltaStats* stats_out, const StreamForm& form, StreamSources* sources)
{
    DeltaStats stats;
    Bytes out;
    if (sources != nullptr)
        sources->clear();
    StreamWriter writer(out, stats, new_file, std::max<uint32_t>(1, form.short_parts_max), sources);
    const uint64_t diagonal_run_min = std::max<uint32_t>(1, form.diagonal_run_min);
    uint64_t old_at = 0, new_at = 0;
    for (const Match& m : matches) {
        write_gap(writer, old_file.subspan(old_at, m.old_pos - old_at),
                  new_file.subspan(new_at, m.new_pos - new_at), false, diagonal_run_min);
        writer.operation(OP_COPY, m.length, nullptr);
        old_at = m.old_end();
        new_at = m.new_end();
    }
    write_gap(writer, old_file.subspan(old_at), new_file.subspan(new_at), true, diagonal_run_min);
    writer.end_marker();
    if (stats_out != nullptr)
        *stats_out = stats;
    return out;
}

Bytes rebuilt_file(Span old_file, Span new_file, const KeptRegion& kept)
{
    Bytes result(new_file.begin(), new_file.end());
    if ((int32_t)kept.length <= 0)
        return result;
    uint64_t end = (uint64_t)kept.new_offset + kept.length;
    if (result.size() < end)
        result.resize(end, 0);
    for (uint64_t k = 0; k < kept.length; k++) {
        uint64_t from = (uint64_t)kept.old_offset + k;
        result[kept.new_offset + k] = from < old_file.size() ? old_file[from] : 0;
    }
    return result;
}

namespace {

// The stream's bytes for read_delta_op; a read past the end counts on, so
// the caller sees that the operation was cut off.
struct StreamReader {
    Span stream;
    uint64_t at;
    uint8_t next()
    {
        uint8_t byte = at < stream.size() ? stream[at] : 0;
        at++;
        return byte;
    }
};

// The operation loop of the installer over stream and old_file, each byte
// put handed to sink(offset, byte) along with the verification checksum
// kept as the installer keeps it. Refuses, rather than pads, a stream that
// reads past its own end or past the old file.
template <class Sink>
bool run_stream(Span old_file, Span stream, const KeptRegion& kept, Sink&& sink, Replay& r,
                uint64_t& put)
{
    uint64_t at = 0;    // next stream byte
    uint64_t read = 0;  // installed bytes read
    uint16_t sum = 0;
    auto put_byte = [&](uint8_t x) {
        if (!in_kept_region((uint32_t)put, kept.new_offset, kept.length))
            sum = checksum_step(sum, x);
        sink(put++, x);
    };
    auto fail = [&](const std::string& why) {
        r.error = why + " at stream byte " + std::to_string(at);
        return false;
    };
    for (;;) {
        StreamReader reader{stream, at};
        DeltaOp op = read_delta_op(reader);
        if (reader.at > stream.size())
            return fail(at >= stream.size() ? "stream ends without its end marker"
                                            : "extended count cut off");
        at = reader.at;
        if (op.count == 0)
            break;
        uint8_t kind = op.kind;
        uint32_t count = op.count;
        bool takes_literals = kind == OP_INSERT || kind == OP_REPLACE;
        bool reads_old = kind != OP_INSERT;
        if (takes_literals && at + count > stream.size())
            return fail("literal bytes cut off");
        if (reads_old && read + count > old_file.size())
            return fail("operation reads past the end of the old file");
        if (kind == OP_COPY)
            for (uint32_t k = 0; k < count; k++)
                put_byte(old_file[read + k]);
        if (takes_literals) {
            for (uint32_t k = 0; k < count; k++)
                put_byte(stream[at + k]);
            at += count;
        }
        if (reads_old)
            read += count;
    }
    r.stream_length = at;
    if ((int32_t)kept.length > 0 && (uint64_t)kept.old_offset + kept.length > old_file.size())
        return fail("kept region reaches past the end of the old file");
    r.checksum = sum;
    return true;
}

}  // namespace

Replay replay_delta(Span old_file, Span stream, const KeptRegion& kept)
{
    Replay r;
    uint64_t put = 0;
    if (!run_stream(
            old_file, stream, kept, [&](uint64_t, uint8_t x) { r.output.push_back(x); }, r, put))
        return r;
    if ((int32_t)kept.length > 0) {
        uint64_t end = (uint64_t)kept.new_offset + kept.length;
        if (r.output.size() < end)
            r.output.resize(end, 0);
        std::copy(old_file.begin() + kept.old_offset,
                  old_file.begin() + kept.old_offset + kept.length,
                  r.output.begin() + kept.new_offset);
    }
    r.ok = true;
    return r;
}

Replay verify_delta(Span old_file, Span stream, const KeptRegion& kept, Span expected)
{
    Replay r;
    uint64_t put = 0;
    uint64_t first_difference = UINT64_MAX;
    // Bytes put inside the kept region are written over by the old file's
    // kept bytes, which expected holds there.
    auto compare = [&](uint64_t offset, uint8_t x) {
        bool kept_byte = (int32_t)kept.length > 0 &&
                         in_kept_region((uint32_t)offset, kept.new_offset, kept.length);
        if (first_difference == UINT64_MAX && !kept_byte &&
            (offset >= expected.size() || expected[offset] != x))
            first_difference = offset;
    };
    if (!run_stream(old_file, stream, kept, compare, r, put))
        return r;
    uint64_t length = put;
    if ((int32_t)kept.length > 0) {
        length = std::max<uint64_t>(length, (uint64_t)kept.new_offset + kept.length);
        if (!std::equal(old_file.begin() + kept.old_offset,
                        old_file.begin() + kept.old_offset + kept.length,
                        expected.begin() + std::min<uint64_t>(kept.new_offset, expected.size())))
            first_difference = std::min<uint64_t>(first_difference, kept.new_offset);
    }
    if (first_difference != UINT64_MAX) {
        r.error = "rebuilt byte " + std::to_string(first_difference) + " differs";
        return r;
    }
    if (length != expected.size()) {
        r.error = "rebuilt file is " + std::to_string(length) + " bytes, not " +
                  std::to_string(expected.size());
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace veyrand::delta
