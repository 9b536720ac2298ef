// Writing a delta stream along an alignment, and replaying one as the
// installer does.
#include <algorithm>
#include <cstring>

#include "delta/delta.h"
#include "package/checksum.h"

namespace veyrand {
namespace {

using Span = std::span<const uint8_t>;

class StreamWriter {
public:
    explicit StreamWriter(Bytes& out, DeltaStats& stats) : out_(out), stats_(stats) {}

    // One operation per 65535 bytes, the last in the one-byte form when its
    // count fits: no encoding of the same run is shorter.
    void operation(uint8_t op, uint64_t count, const uint8_t* literals)
    {
        while (count > 0) {
            uint32_t n = (uint32_t)std::min<uint64_t>(count, EXTENDED_COUNT_MAX);
            if (n <= SHORT_COUNT_MAX) {
                out_.push_back((uint8_t)(op | n));
            } else {
                out_.push_back(op);
                out_.push_back((uint8_t)(n & 0xFF));
                out_.push_back((uint8_t)(n >> 8));
            }
            if (literals != nullptr) {
                out_.insert(out_.end(), literals, literals + n);
                literals += n;
                stats_.literal += n;
            }
            if (op == OP_COPY)
                stats_.copied += n;
            stats_.operations++;
            count -= n;
        }
    }

    void end_marker() { out_.insert(out_.end(), {0, 0, 0}); }

private:
    Bytes& out_;
    DeltaStats& stats_;
};

}  // namespace

uint16_t file_checksum(Span bytes, uint32_t start, uint32_t length)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i++)
        if (!in_kept_region((uint32_t)i, start, length))
            sum = checksum_step(sum, bytes[i]);
    return sum;
}

Bytes write_delta_stream(Span new_file, const std::vector<Match>& matches, DeltaStats* stats_out)
{
    DeltaStats stats;
    Bytes out;
    StreamWriter writer(out, stats);
    uint64_t old_at = 0, new_at = 0;
    // The new bytes of a gap replace as many old bytes as the gap skips; a
    // replace costs no more than an insert, and a skip alone costs its own op.
    auto gap = [&](uint64_t old_to, uint64_t new_to, bool final) {
        uint64_t literal = new_to - new_at;
        uint64_t dropped = final ? 0 : old_to - old_at;
        uint64_t replaced = std::min(literal, dropped);
        const uint8_t* bytes = new_file.data() + new_at;
        writer.operation(OP_REPLACE, replaced, bytes);
        writer.operation(OP_INSERT, literal - replaced, bytes + replaced);
        writer.operation(OP_SKIP, dropped - replaced, nullptr);
    };
    for (const Match& m : matches) {
        gap(m.old_pos, m.new_pos, false);
        writer.operation(OP_COPY, m.length, nullptr);
        old_at = m.old_end();
        new_at = m.new_end();
    }
    gap(old_at, new_file.size(), true);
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

Bytes encode_delta(Span old_file, Span new_file, const KeptRegion& kept, DeltaStats* stats)
{
    Bytes target = rebuilt_file(old_file, new_file, kept);
    std::vector<Match> matches = align_files(old_file, target);
    return write_delta_stream(target, matches, stats);
}

Replay replay_delta(Span old_file, Span stream, const KeptRegion& kept)
{
    Replay r;
    uint64_t at = 0;        // next stream byte
    uint64_t read = 0;      // installed bytes read
    uint16_t sum = 0;
    auto put = [&](uint8_t x) {
        if (!in_kept_region((uint32_t)r.output.size(), kept.new_offset, kept.length))
            sum = checksum_step(sum, x);
        r.output.push_back(x);
    };
    auto fail = [&](const std::string& why) {
        r.error = why + " at stream byte " + std::to_string(at);
        return r;
    };
    for (;;) {
        if (at >= stream.size())
            return fail("stream ends without its end marker");
        uint8_t op = stream[at++];
        uint32_t count = op & OP_COUNT_MASK;
        if (count == 0) {
            if (at + 2 > stream.size())
                return fail("extended count cut off");
            count = stream[at] | (uint32_t)stream[at + 1] << 8;
            at += 2;
            if (count == 0)
                break;
        }
        uint8_t kind = op & OP_MASK;
        bool takes_literals = kind == OP_INSERT || kind == OP_REPLACE;
        bool reads_old = kind != OP_INSERT;
        if (takes_literals && at + count > stream.size())
            return fail("literal bytes cut off");
        if (reads_old && read + count > old_file.size())
            return fail("operation reads past the end of the old file");
        switch (kind) {
        case OP_SKIP:
            break;
        case OP_COPY:
            for (uint32_t k = 0; k < count; k++)
                put(old_file[read + k]);
            break;
        default:
            for (uint32_t k = 0; k < count; k++)
                put(stream[at + k]);
            at += count;
            break;
        }
        if (reads_old)
            read += count;
    }
    r.stream_length = at;
    if ((int32_t)kept.length > 0) {
        uint64_t end = (uint64_t)kept.new_offset + kept.length;
        if (r.output.size() < end)
            r.output.resize(end, 0);
        for (uint64_t k = 0; k < kept.length; k++) {
            uint64_t from = (uint64_t)kept.old_offset + k;
            if (from >= old_file.size())
                return fail("kept region reaches past the end of the old file");
            r.output[kept.new_offset + k] = old_file[from];
        }
    }
    r.checksum = sum;
    r.ok = true;
    return r;
}

}  // namespace veyrand
