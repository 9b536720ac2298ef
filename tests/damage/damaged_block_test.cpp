// Damaged packed data: whatever the bytes, an lh5 block gives exactly its
// length and the decoder's tables hold only numbers that index its arrays;
// a zstd block gives its length or ends early where the decoder finds the
// damage; every run ends (the test's own timeout catches an endless walk).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "blocks/packed_block.h"
#include "package/block_decoder.h"
#include "package/block_stream.h"
#include "writer/package_writer.h"

namespace veyrand::test {
namespace {

const uint32_t DAMAGED_SIZE = 3 * 8192 + 100;

void expect_tables_in_bounds()
{
    const BlockDecoder& d = block_decoder;
    for (uint16_t e : d.symbol_table)
        ASSERT_LT(entry_number(e), CHILD_COUNT);
    for (uint16_t e : d.small_table)
        ASSERT_LT(entry_number(e), CHILD_COUNT);
    for (uint16_t i = 0; i < NODE_COUNT; i++) {
        ASSERT_LT(d.left_child[i], CHILD_COUNT);
        ASSERT_LT(d.right_child[i], CHILD_COUNT);
    }
    for (uint8_t L : d.symbol_lengths)
        ASSERT_LE(L, MAX_CODE_LENGTH);
    for (uint8_t L : d.small_lengths)
        ASSERT_LE(L, MAX_CODE_LENGTH);
    ASSERT_LE(d.match_left, 256);
    ASSERT_LT(d.copy_index, WINDOW_SIZE);
}

// Decodes packed bytes as a block of size bytes and checks that exactly
// that many come, then zeros.
void expect_exact_length(const writer::Bytes& packed, uint32_t size)
{
    writer::Bytes framed = frame_packed(packed, size);
    BlockFile file(framed);
    writer::Bytes got = file.decode(0, Taking::odd_reads);
    ASSERT_EQ(got.size(), size);
    EXPECT_EQ(block_stream.position, size);
    EXPECT_EQ(next_byte(), 0);
    EXPECT_EQ(block_stream.position, size);
    EXPECT_LE(file.file_position(), framed.size() - 4);
    expect_tables_in_bounds();
}

// Random bits after a damaged header, for the codes to be used on.
void put_noise(BitWriter& w, unsigned seed, unsigned bytes = 4096)
{
    std::mt19937 random(seed);
    for (unsigned i = 0; i < bytes; i++)
        w.put(random() & 0xFF, 8);
}

struct DamagedForm {
    const char* name;
    std::function<void(BitWriter&)> header;
};

// Each form repeats its section over and over: the noise after the header
// becomes symbols, and a new section begins wherever the count runs out.
const DamagedForm FORMS[] = {
    {"bit-length count above 19",
     [](BitWriter& w) {
         w.put(300, 16);  // symbols in the section
         w.put(31, 5);    // bit-length code: 31 lengths of 19
         for (int i = 0; i < 31; i++)
             w.put_small_length(i % 5);
     }},
    {"symbol count above 510",
     [](BitWriter& w) {
         w.put(300, 16);  // symbols in the section
         w.put(0, 5);     // bit-length code: one symbol...
         w.put(12, 5);    // ...a length of 10, taking no bits
         w.put(511, 9);   // symbol code: 511 lengths of 510
     }},
    {"position count above 14",
     [](BitWriter& w) {
         w.put(300, 16);  // symbols in the section
         w.put(0, 5);     // bit-length code: one symbol...
         w.put(11, 5);    // ...a length of 9, taking no bits
         w.put(510, 9);   // symbol code: all 9 bits
         w.put(15, 4);    // position code: 15 lengths of 14
         for (int i = 0; i < 15; i++)
             w.put_small_length(4);
     }},
    {"zero run past the end of the symbol lengths",
     [](BitWriter& w) {
         w.put(300, 16);         // symbols in the section
         w.put(3, 5);            // bit-length code: 3 lengths
         w.put_small_length(1);  // 0: one zero length, code 0
         w.put_small_length(2);  // 1: 3-18 zero lengths, code 10
         w.put_small_length(2);  // 2: 20-531 zero lengths, code 11
         w.put(0, 2);            // no zero run
         w.put(510, 9);          // symbol code: 510 lengths...
         for (int i = 0; i < 2; i++) {
             w.put(3, 2);  // ...a run of 20 + 511 zero lengths, twice
             w.put(511, 9);
         }
     }},
    {"small code length above 16",
     [](BitWriter& w) {
         w.put(300, 16);  // symbols in the section
         w.put(19, 5);    // bit-length code: 19 lengths...
         for (int i = 0; i < 19; i++)
             w.put(0xFFFFF, 20);  // ...each 20 ones and more
     }},
    {"single symbols beyond their alphabets",
     [](BitWriter& w) {
         w.put(300, 16);  // symbols in the section
         w.put(0, 5);     // bit-length code: one symbol...
         w.put(31, 5);    // ...31 of 19
         w.put(0, 9);     // symbol code: one symbol...
         w.put(511, 9);   // ...511 of 510
         w.put(0, 4);     // position code: one class...
         w.put(15, 4);    // ...15 of 14
     }},
    {"bit-length lengths over-filling their code",
     [](BitWriter& w) {
         w.put(300, 16);  // symbols in the section
         w.put(19, 5);    // bit-length code: 19 lengths of 1
         for (int i = 0; i < 19; i++) {
             w.put_small_length(1);
             if (i == 2)
                 w.put(0, 2);  // no zero run
         }
     }},
    {"symbol and position lengths over-filling their codes",
     [](BitWriter& w) {
         w.put(300, 16);    // symbols in the section
         w.put(0, 5);       // bit-length code: one symbol...
         w.put(3 + 15, 5);  // ...a length of 16, taking no bits
         w.put(510, 9);     // symbol code: 510 lengths of 16
         w.put(14, 4);      // position code: 14 lengths of 16
         for (int i = 0; i < 14; i++)
             w.put_small_length(16);
     }},
    {"lengths under-filling their codes",
     [](BitWriter& w) {
         w.put(300, 16);  // symbols in the section
         w.put(19, 5);    // bit-length code: 19 lengths, one used
         for (int i = 0; i < 19; i++) {
             w.put_small_length(i == 17 ? 16 : 0);
             if (i == 2)
                 w.put(0, 2);  // no zero run
         }
         w.put(0, 16);  // symbol code's count: walks the empty table
         w.put(0, 4);   // position code: one length of 16
         w.put_small_length(16);
     }},
};

class DamagedHeader : public testing::TestWithParam<size_t> {};

TEST_P(DamagedHeader, GivesExactLengthWithinItsTables)
{
    const DamagedForm& form = FORMS[GetParam()];
    SCOPED_TRACE(form.name);
    for (unsigned seed = 1; seed <= 8; seed++) {
        BitWriter w;
        for (int section = 0; section < 4; section++) {
            form.header(w);
            put_noise(w, seed * 10 + section, 1024);
        }
        expect_exact_length(w.bytes(), DAMAGED_SIZE);
    }
}

std::string form_name(const testing::TestParamInfo<size_t>& info)
{
    std::string name = FORMS[info.param].name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Damaged, DamagedHeader,
                         testing::Range<size_t>(0, sizeof FORMS / sizeof FORMS[0]), form_name);

TEST(Damaged, RandomBytesGiveExactLength)
{
    std::mt19937 random(20261222);
    for (int round = 0; round < 300; round++) {
        writer::Bytes packed(random() % 3000);
        for (uint8_t& b : packed)
            b = static_cast<uint8_t>(random());
        uint32_t size = 1 + random() % 40000;
        SCOPED_TRACE(round);
        expect_exact_length(packed, size);
        if (HasFatalFailure())
            return;
    }
}

// A real stream with a few bytes garbled, or cut, anywhere.
TEST(Damaged, GarbledRealStreamGivesExactLength)
{
    writer::Bytes archive = writer::read_file_bytes(fs::path(VEYRAND_LZH_CORPUS) /
                                                    "lha213/lh5.lzh");
    ASSERT_GT(archive.size(), 32u + 7004u);
    const writer::Bytes intact(archive.begin() + 32, archive.begin() + 32 + 7004);
    std::mt19937 random(7);
    for (int round = 0; round < 200; round++) {
        writer::Bytes packed = intact;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; i++)
            packed[random() % packed.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        if (round % 5 == 0)
            packed.resize(random() % packed.size());
        SCOPED_TRACE(round);
        expect_exact_length(packed, 18092);
        if (HasFatalFailure())
            return;
    }
}

// Packed bytes read as a zstd block of size bytes: at most that many come,
// all of them when the stream has not failed, then zeros; the stream never
// reads past its block.
void expect_zstd_within_length(const writer::Bytes& packed, uint32_t size)
{
    writer::Bytes framed = frame_packed(packed, size);
    BlockFile file(framed);
    writer::Bytes got = file.decode(0, Taking::odd_reads, nullptr, METHOD_ZSTD);
    ASSERT_LE(got.size(), size);
    if (!block_stream.failed) {
        ASSERT_EQ(got.size(), size);
    }
    EXPECT_EQ(block_stream.position, got.size());
    EXPECT_EQ(next_byte(), 0);
    EXPECT_LE(file.file_position(), framed.size() - 4);
}

// A real frame with a few bytes garbled, or cut, anywhere; and random bytes
// taken for a frame.
TEST(Damaged, GarbledZstdFrameEndsWithinItsLength)
{
    std::mt19937 random(11);
    writer::Bytes content(30000);
    for (size_t i = 0; i < content.size(); i++)
        content[i] = static_cast<uint8_t>(i % 251 < 40 ? random() : 'a' + i % 7);
    writer::Bytes framed = frame_block(content, writer::BlockPacking::packed, METHOD_ZSTD);
    const writer::Bytes intact(framed.begin() + 8, framed.end() - 4);
    for (int round = 0; round < 300; round++) {
        writer::Bytes packed = intact;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; i++)
            packed[random() % packed.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        if (round % 5 == 0)
            packed.resize(random() % packed.size());
        if (round % 7 == 0)
            for (uint8_t& b : packed)
                b = static_cast<uint8_t>(random());
        SCOPED_TRACE(round);
        expect_zstd_within_length(packed, static_cast<uint32_t>(content.size()));
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
}  // namespace veyrand::test
