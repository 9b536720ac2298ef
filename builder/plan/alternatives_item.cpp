// Rows and streams for the other old versions of an update, each stream
// replayed against its version before it is packed.
#include "plan/alternatives_item.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/alternatives.h"
#include "plan/limits.h"
#include "system/mapped_file.h"
#include "window/prefix_frame.h"

namespace veyrand::plan {

namespace fs = std::filesystem;
using Span = std::span<const uint8_t>;

namespace {

// Packs one stream per other old version of an update into a single byte item. Each file in
// w.alternative_files is mapped, checksummed and tested against the versions already known; one
// that passes gets a delta to the new version, replayed before it is kept as a row. The rows
// gather in order, and item_of writes them out at the end. A clash with the new version's checksum
// throws, while other versions that cannot be told apart are skipped with a warning.
struct Row {
    uint16_t checksum;
    // ABSENT_OLD_SIZE in the row for an old version without the file, whose checksum is set to 0.
    uint32_t size;
    delta::Bytes stream;
};

delta::Bytes alternative_stream(const compare::Wanted& w, Span old_bytes, Span new_bytes,
                                const EntryRecord& record, report::BuildSummary& summary,
                                bool stream_forms)
{
    delta::Bytes stream;
    if (!w.send_whole)
        stream = encode_delta(old_bytes, new_bytes, delta::KeptRegion{});
    // A delta no smaller than the new version gains nothing: for a new version of 1000 bytes, one
    // of 1000 or more gives way to a stream that inserts every byte and reads nothing of the old
    // file.
    if (w.send_whole || stream.size() >= new_bytes.size())
        stream = delta::write_delta_stream({}, new_bytes, {});
    delta::Replay replay = verify_delta(old_bytes, stream, delta::KeptRegion{}, new_bytes);
    if (!replay.ok || replay.checksum != record.new_checksum ||
        replay.stream_length != stream.size())
        throw std::logic_error("internal error: an old version's delta stream does not "
                               "rebuild the new version; nothing was written");
    // Only after the replay, since verify_delta takes the plain delta stream, without a form byte.
    if (stream_forms)
        stream = window::formed_stream(old_bytes, new_bytes, stream, !w.send_whole);
    summary.delta_bytes += stream.size();
    return stream;
}

// The item's bytes: its tag, the count of rows, each row's checksum, size
// and stream length, then the streams in the rows' order.
delta::Bytes item_of(const std::vector<Row>& rows)
{
    delta::Bytes item(ALTERNATIVES_TAG, ALTERNATIVES_TAG + ALTERNATIVES_TAG_SIZE);
    // Lowest byte first: put(0x1234, 2) appends 0x34, then 0x12.
    auto put = [&](uint64_t value, int bytes) {
        for (int k = 0; k < bytes; k++)
            item.push_back((uint8_t)(value >> (8 * k)));
    };
    put(rows.size(), 2);
    // A row takes 10 bytes and holds no offset, so a stream is found by adding up the lengths
    // before it. With two rows, the first stream starts 22 bytes after the tag.
    for (const Row& r : rows) {
        put(r.checksum, 2);
        put(r.size, 4);
        put(r.stream.size(), 4);
    }
    for (const Row& r : rows)
        item.insert(item.end(), r.stream.begin(), r.stream.end());
    // The caller keeps the item's length in an int32_t. The limit also covers the 4-byte stream
    // lengths above, as a stream too long for its field makes the item too long as well.
    if (item.size() > 0x7FFFFFFFu)
        throw std::runtime_error("the old versions' streams take more than 2 GiB");
    return item;
}

}  // namespace

delta::Bytes alternatives_item(const compare::Wanted& w, const EntryRecord& record, Span new_bytes,
                               report::BuildSummary& summary, report::Diagnostics& diagnostics,
                               bool stream_forms)
{
    std::vector<Row> rows;
    // First, so that no number of other versions leaves it out.
    if (w.missing_from_some)
        rows.push_back({0, ABSENT_OLD_SIZE,
                        alternative_stream(w, Span{}, new_bytes, record, summary, stream_forms)});
    for (const fs::path& file : w.alternative_files) {
        system::MappedFile map(file);
        Span old_bytes = map.bytes();
        if (old_bytes.size() > FILE_SIZE_MAX)
            throw std::runtime_error(file.string() + " is larger than 4 GiB - 1 bytes");
        uint16_t checksum = delta::file_checksum(old_bytes);
        uint32_t size = (uint32_t)old_bytes.size();
        if (checksum == record.new_checksum)
            throw std::runtime_error(
                "the old version in " + file.string() +
                " has the new version's checksum, so the installer would take it for up "
                "to date; leave that tree out or change the file");
        // The entry's own old version is matched by checksum alone, the rows by checksum and size.
        // Beside a row of 500 bytes, a file of 700 with the same checksum still gets its own row.
        bool ambiguous = checksum == record.old_checksum ||
                         std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
                             return r.checksum == checksum && r.size == size;
                         });
        if (ambiguous) {
            diagnostics.warning(w.label, "the old version in " + file.string() +
                                             " has the checksum of another old version; a file "
                                             "of it is refused");
            continue;
        }
        if (size == ABSENT_OLD_SIZE) {
            diagnostics.warning(w.label, "the old version in " + file.string() +
                                             " is 4 GiB - 1 bytes long, the size that marks an "
                                             "old version without the file; a file of it is "
                                             "refused");
            continue;
        }
        // The row for the absent file counts towards this limit, skipped files do not. The one
        // added in the message is the entry's own old version.
        if (rows.size() == ALTERNATIVES_MAX) {
            diagnostics.warning(w.label, "has more than " + std::to_string(ALTERNATIVES_MAX + 1) +
                                             " old versions; a file of " + file.string() +
                                             " and older is refused");
            break;
        }
        rows.push_back(
            {checksum, size,
             alternative_stream(w, old_bytes, new_bytes, record, summary, stream_forms)});
    }
    delta::Bytes item = item_of(rows);
    summary.alternatives += rows.size();
    return item;
}

}  // namespace veyrand::plan
