// The entry walk over hand-built content streams held in memory: where a
// checking walk stops on a stream that is not whole, what it accepts at the
// very edges of the content, and that a trusting walk never passes the
// content's end.
#include <gtest/gtest.h>

#include <functional>

#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

const uint32_t RECORD_END_1 = sizeof(PackageHeader) + sizeof(EntryRecord);

struct Walked {
    WalkBreak broken = WALK_WHOLE;
    std::vector<uint32_t> records;  // content position of each record read
    std::vector<int32_t> extras;    // each extra-data item's length; INT32_MIN: none read
    uint32_t end = 0;               // the stream's position once the walk is over
    uint32_t content_size = 0;
};

// Walks content framed as one block of an installer held in memory.
Walked walk(const writer::Bytes& content, WalkMode mode,
            writer::BlockPacking packing = writer::BlockPacking::stored)
{
    writer::Bytes installer = bytes_of("stub");
    writer::Bytes block = frame_block(content, packing);
    installer.insert(installer.end(), block.begin(), block.end());
    start_block_in_memory(installer.data(), (uint32_t)installer.size(), 4);
    PackageHeader header{};
    read_bytes(&header, sizeof header);
    EntryRecord entry{};
    EntryWalk w;
    start_entry_walk(&w, &header, &entry, mode);
    Walked out;
    while (next_entry(&w)) {
        out.records.push_back(w.record_position);
        finish_entry(&w);
        out.extras.push_back(w.extra_read ? w.extra_length : INT32_MIN);
    }
    out.broken = w.broken;
    out.end = block_stream.position;
    out.content_size = block_stream.content_size;
    return out;
}

writer::PackageEntry entry(uint8_t type, const std::string& name, size_t data_size = 0)
{
    writer::PackageEntry e;
    e.record = writer::make_record(type, name, "", name);
    e.data = writer::Bytes(data_size, 0x5A);
    return e;
}

// Three entries with extra items: an add carrying 3 bytes of item, a
// delete (its type carries none) and an update whose item is negative.
writer::PackageDefinition with_extra_items()
{
    writer::PackageDefinition p;
    p.flags = PKG_ENTRY_EXTRA;
    writer::PackageEntry add = entry(ENTRY_ADD, "A.DAT", 5);
    add.extra_length = 3;
    add.extra_bytes = bytes_of("xyz");
    writer::PackageEntry update = entry(ENTRY_UPDATE, "B.DAT", 2);
    update.extra_length = -5;
    p.entries = {add, entry(ENTRY_DELETE, "C.DAT"), update};
    return p;
}

TEST(EntryWalk, WholeStreamIsWalkedRecordByRecordInBothModesAndFramings)
{
    writer::Bytes content = build_content_stream(with_extra_items());
    uint32_t second = RECORD_END_1 + 5 + 4 + 3;
    uint32_t third = second + sizeof(EntryRecord);
    const std::vector<uint32_t> records = {(uint32_t)sizeof(PackageHeader), second, third};
    const std::vector<int32_t> extras = {3, INT32_MIN, -5};
    for (WalkMode mode : {WALK_TRUSTING, WALK_CHECKING}) {
        for (writer::BlockPacking packing :
             {writer::BlockPacking::stored, writer::BlockPacking::packed}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " packing " << int(packing));
            Walked w = walk(content, mode, packing);
            EXPECT_EQ(w.broken, WALK_WHOLE);
            EXPECT_EQ(w.records, records);
            EXPECT_EQ(w.extras, extras);
            EXPECT_EQ(w.end, content.size());
        }
    }
}

// Streams cut or framed wrongly, each with what a checking walk makes of it.
struct Damage {
    const char* name;
    std::function<writer::Bytes()> content;
    WalkBreak broken;
    size_t records_read;  // records the walk read before it stopped
};

writer::Bytes content_of(const std::function<void(writer::PackageDefinition&)>& change)
{
    writer::PackageDefinition p = with_extra_items();
    change(p);
    return build_content_stream(p);
}

writer::Bytes cut(writer::Bytes content, size_t drop)
{
    content.resize(content.size() - drop);
    return content;
}

TEST(EntryWalk, CheckingWalkStopsWhereTheStreamIsNotWhole)
{
    const Damage cases[] = {
        {"accepted: data_end at the record's end and at the content's end",
         [] {
             return content_of([](writer::PackageDefinition& p) {
                 p.flags = 0;
                 p.entries = {entry(ENTRY_DELETE, "A.DAT"), entry(ENTRY_ADD, "B.DAT", 7)};
             });
         },
         WALK_WHOLE, 2},
        {"accepted: an extra item that ends with the content",
         [] { return content_of([](writer::PackageDefinition& p) { p.entries.resize(1); }); },
         WALK_WHOLE, 1},
        {"accepted: bytes behind the last entry",
         [] {
             return content_of([](writer::PackageDefinition& p) { p.entry_count_override = 1; });
         },
         WALK_WHOLE, 1},
        {"record cut by the content's end",
         [] {
             return content_of([](writer::PackageDefinition& p) { p.entry_count_override = 4; });
         },
         WALK_RECORD_CUT, 3},
        {"data_end before its record's end",
         [] {
             return content_of([](writer::PackageDefinition& p) {
                 p.entries[1].data_end_override = RECORD_END_1;
             });
         },
         WALK_DATA_END_OUTSIDE, 1},
        {"data_end one past the content",
         [] {
             return content_of([](writer::PackageDefinition& p) {
                 p.flags = 0;
                 p.entries.resize(1);
                 p.entries[0].data_end_override = RECORD_END_1 + 6;
             });
         },
         WALK_DATA_END_OUTSIDE, 0},
        {"extra item's length cut",
         [] {
             return cut(content_of([](writer::PackageDefinition& p) { p.entries.resize(1); }), 5);
         },
         WALK_EXTRA_CUT, 1},
        {"extra item one byte short",
         [] {
             return cut(content_of([](writer::PackageDefinition& p) { p.entries.resize(1); }), 1);
         },
         WALK_EXTRA_CUT, 1},
        {"extra item longer than any content, its end past 2^32",
         [] {
             return content_of([](writer::PackageDefinition& p) {
                 p.entries[2].extra_length = INT32_MAX;
                 p.entries[2].extra_bytes = writer::Bytes(10, 0x41);
             });
         },
         WALK_EXTRA_CUT, 3},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        writer::Bytes content = d.content();
        Walked checked = walk(content, WALK_CHECKING);
        EXPECT_EQ(checked.broken, d.broken);
        EXPECT_EQ(checked.records.size(), d.records_read);
        EXPECT_LE(checked.end, checked.content_size);
        // A trusting walk reads every record the header counts, zeros past
        // the end, and still never passes the content's end.
        Walked trusted = walk(content, WALK_TRUSTING);
        EXPECT_EQ(trusted.broken, WALK_WHOLE);
        EXPECT_LE(trusted.end, trusted.content_size);
        if (d.broken == WALK_WHOLE) {
            EXPECT_EQ(trusted.records, checked.records);
        }
    }
}

TEST(EntryWalk, BlockCutByTheEndOfTheInstallersBytesFailsLikeAShortRead)
{
    writer::Bytes content = build_content_stream(with_extra_items());
    writer::Bytes block = frame_block(content, writer::BlockPacking::stored);
    start_block_in_memory(block.data(), (uint32_t)block.size() - 20, 0);
    writer::Bytes got(content.size());
    read_bytes(got.data(), (uint16_t)got.size());
    EXPECT_TRUE(block_stream.failed);
    EXPECT_LT(block_stream.content_size, content.size());
    start_block_in_memory(block.data(), (uint32_t)block.size(), (uint32_t)block.size() + 1);
    EXPECT_TRUE(block_stream.failed);
    EXPECT_EQ(block_stream.content_size, 0u);
}

}  // namespace
}  // namespace veyrand::test
