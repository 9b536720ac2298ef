// The old version is a fixed sequence of bytes that packs badly, so the
// rebuild copies every byte through the installer's buffers.
#include "large_update.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "format/checksum.h"
#include "format/delta_ops.h"

namespace fs = std::filesystem;

namespace veyrand::bench {

namespace {

// Counts go out as 16 bits, low byte first, so a long run becomes several ops: 1,048,576 gives
// sixteen of 65,535 and one of 16. A count of 0 writes nothing.
void put_op(writer::Bytes& delta, uint8_t op, uint64_t count)
{
    while (count > 0) {
        uint16_t n = (uint16_t)std::min<uint64_t>(count, 65535);
        delta.push_back(op);
        delta.push_back((uint8_t)n);
        delta.push_back((uint8_t)(n >> 8));
        count -= n;
    }
}

struct Change {
    uint64_t at, length;
};

// The quarter cap keeps the change inside small files: size 1024 gives at 512, length 256, leaving
// 256 bytes after it. Below 4 bytes the length is 0 and both versions are the same.
Change change_of(uint64_t size) { return {size / 2, std::min<uint64_t>(1024, size / 4)}; }

// Byte i of the old version; the new one has a KiB of 'N' at the middle.
uint8_t old_byte(uint64_t i) { return (uint8_t)(i * 2654435761u >> 13); }

uint8_t version_byte(uint64_t i, Change change, bool new_version)
{
    bool changed = i >= change.at && i < change.at + change.length;
    return new_version && changed ? 'N' : old_byte(i);
}

bool holds_version(const fs::path& file, uint64_t size, bool new_version)
{
    std::error_code ec;
    // The loop below reads only size bytes, so a longer file has to be turned down here; a missing
    // one sets ec and is turned down too.
    if (fs::file_size(file, ec) != size || ec)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    Change change = change_of(size);
    for (uint64_t at = 0; at < size;) {
        size_t n = (size_t)std::min<uint64_t>(buffer.size(), size - at);
        if (!in.read(buffer.data(), (std::streamsize)n))
            return false;
        // Expected bytes are computed from their offset, so no reference copy is needed and memory
        // stays at one buffer for any size.
        for (size_t k = 0; k < n; k++)
            if ((uint8_t)buffer[k] != version_byte(at + k, change, new_version))
                return false;
        at += n;
    }
    return true;
}

}  // namespace

writer::PackageEntry large_update(uint64_t size, const fs::path& file, const std::string& backup)
{
    Change change = change_of(size);
    uint16_t old_sum = 0, new_sum = 0;
    std::ofstream out(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    for (uint64_t at = 0; at < size;) {
        size_t n = (size_t)std::min<uint64_t>(buffer.size(), size - at);
        // One pass sums both versions, but only the old bytes reach the file.
        for (size_t k = 0; k < n; k++) {
            buffer[k] = (char)old_byte(at + k);
            old_sum = checksum_step(old_sum, version_byte(at + k, change, false));
            new_sum = checksum_step(new_sum, version_byte(at + k, change, true));
        }
        out.write(buffer.data(), (std::streamsize)n);
        at += n;
    }
    std::string name = file.filename().string();
    writer::PackageEntry e;
    // The same name goes in as the first and last name, which makes the update in place.
    e.record = writer::make_record(ENTRY_UPDATE, name, backup, name);
    e.record.old_checksum = old_sum;
    e.record.new_checksum = new_sum;
    // The record's sizes are 32-bit, so size must stay below 4 GiB.
    e.record.old_size = (uint32_t)size;
    e.record.new_size = (uint32_t)size;
    put_op(e.data, OP_COPY, change.at);
    for (uint64_t left = change.length; left > 0;) {
        uint16_t n = (uint16_t)std::min<uint64_t>(left, 65535);
        e.data.insert(e.data.end(), {OP_INSERT, (uint8_t)n, (uint8_t)(n >> 8)});
        e.data.insert(e.data.end(), n, 'N');
        left -= n;
    }
    // Inserting uses up no old bytes, so the replaced ones are skipped before the tail is copied.
    // For size 1024: copy 512, insert 256, skip 256, copy 256.
    put_op(e.data, OP_SKIP, change.length);
    put_op(e.data, OP_COPY, size - change.at - change.length);
    e.data.insert(e.data.end(), {0, 0, 0});
    return e;
}

bool holds_old_version(const fs::path& file, uint64_t size)
{
    return holds_version(file, size, false);
}

bool holds_new_version(const fs::path& file, uint64_t size)
{
    return holds_version(file, size, true);
}

}  // namespace veyrand::bench
