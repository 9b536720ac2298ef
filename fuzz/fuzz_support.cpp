#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "format/checksum.h"
#include "format/packing.h"
#include "format/records.h"
#include "format/standard_messages.h"
#include "package/integrity_check.h"

namespace fuzz {

Bytes frame(const Bytes& body, uint32_t unpacked_size)
{
    BlockFrame f = block_frame(static_cast<uint32_t>(body.size()), unpacked_size);
    Bytes out;
    for (uint8_t b : f.header)
        out.push_back(b);
    out.insert(out.end(), body.begin(), body.end());
    for (uint8_t b : f.trailer)
        out.push_back(b);
    return out;
}

Bytes standard_message_block()
{
    Bytes content;
    for (const char* text : STANDARD_MESSAGES) {
        for (const char* p = text; *p != 0; p++)
            content.push_back(static_cast<uint8_t>(*p));
        content.push_back(0);
    }
    return frame(content, 0);
}

uint16_t checksum(const Bytes& bytes)
{
    return file_checksum(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

static uint32_t u32_at(const uint8_t* data, size_t size, uint64_t offset)
{
    // Testing offset first keeps the subtraction from wrapping.
    if (offset > size || size - offset < 4)
        return 0;
    return data[offset] | (data[offset + 1] << 8) | (data[offset + 2] << 16) |
           (static_cast<uint32_t>(data[offset + 3]) << 24);
}

// Where the trailers put the content and the message block, from the
// packing trailer when the file ends with one; each beyond size when it
// leads outside the file (the arithmetic wraps below 0).
struct BlockStarts {
    uint64_t content = UINT64_MAX;
    uint64_t message = UINT64_MAX;
};

static BlockStarts block_starts(const uint8_t* data, size_t size)
{
    BlockStarts starts;
    if (size < 24)
        return starts;
    uint64_t end = u32_at(data, size, size - 4) == PACKING_MARK ? size - 8 : size;
    starts.content = end - 12 - static_cast<uint64_t>(u32_at(data, size, end - 4));
    if (starts.content > size)
        return starts;
    starts.message = starts.content - 12 -
                     static_cast<uint64_t>(u32_at(data, size, starts.content - 4));
    return starts;
}

bool declares_more_than(const uint8_t* data, size_t size, uint32_t limit)
{
    BlockStarts starts = block_starts(data, size);
    if (starts.content > size)
        return false;
    // The bound on message comes first, since a wrapped start plus 4 could come back inside the
    // file.
    return u32_at(data, size, starts.content + 4) > limit ||
           (starts.message <= size && u32_at(data, size, starts.message + 4) > limit);
}

Bytes sealed(const uint8_t* data, size_t size)
{
    BlockStarts starts = block_starts(data, size);
    // Covers a bad content start as well, because message then keeps its initial maximum.
    if (starts.message > size)
        return {};
    const uint8_t* package = data + starts.message;
    uint32_t length = static_cast<uint32_t>(size - starts.message);
    Crc32Table table;
    build_crc32_table(&table);
    uint32_t crc = crc32_final(crc32_update(&table, CRC32_START, package, length));
    IntegrityRecord copies[INTEGRITY_COPIES];
    make_integrity_area(&table, length, crc, copies);
    const uint8_t* area = reinterpret_cast<const uint8_t*>(copies);
    Bytes out(area, area + sizeof copies);
    out.insert(out.end(), package, package + length);
    return out;
}

void fail(const std::string& what)
{
    fprintf(stderr, "invariant broken: %s\n", what.c_str());
    abort();
}

}  // namespace fuzz
