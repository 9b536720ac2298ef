// Hand-built lh5 streams for the forms that real archives rarely or never
// show. Each header is written one field per line; the symbols after it go
// through LzWriter, which also keeps the bytes that they must decode to.
#include <gtest/gtest.h>

#include <bit>

#include "blocks/packed_block.h"
#include "package/block_stream.h"

namespace veyrand::test {
namespace {

// Writes the symbols of a section with the section's codes and keeps the
// content they stand for.
struct LzWriter {
    BitWriter bits;
    writer::Bytes expected;
    std::vector<Code> symbol_codes;
    std::vector<Code> position_codes;

    void put(const Code& code) { bits.put(code.bits, code.length); }

    void literal(uint8_t byte)
    {
        put(symbol_codes.at(byte));
        expected.push_back(byte);
    }
    void literals(const writer::Bytes& bytes)
    {
        for (uint8_t b : bytes)
            literal(b);
    }
    // A match of length 3 to 256 whose source is distance + 1 bytes back.
    void match(unsigned length, unsigned distance)
    {
        ASSERT_LE(distance + 1, expected.size()) << "a match before the content's start";
        put(symbol_codes.at(253 + length));
        unsigned position_class = distance == 0 ? 0 : std::bit_width(distance);
        put(position_codes.at(position_class));
        if (position_class > 1)
            bits.put(distance - (1u << (position_class - 1)), position_class - 1);
        for (unsigned i = 0; i < length; i++)
            expected.push_back(expected[expected.size() - distance - 1]);
    }
};

// Codes of one symbol each take no bits.
std::vector<Code> single_symbol_code(size_t count, unsigned symbol)
{
    std::vector<Code> codes(count, Code{0, 99});  // a length the writer refuses
    codes[symbol] = Code{0, 0};
    return codes;
}

// A section whose three codes each have a single symbol, so that its
// symbols take no bits at all (a class above 1 still sends extra bits).
void put_single_symbol_section(LzWriter& lz, uint16_t count, unsigned symbol,
                               unsigned position_class)
{
    BitWriter& w = lz.bits;
    w.put(count, 16);          // symbols in the section
    w.put(0, 5);               // bit-length code: count 0, so one symbol...
    w.put(0, 5);               // ...read with 5 bits (unused: the symbol code has one symbol)
    w.put(0, 9);               // symbol code: count 0, so one symbol...
    w.put(symbol, 9);          // ...read with 9 bits
    w.put(0, 4);               // position code: count 0, so one class...
    w.put(position_class, 4);  // ...read with 4 bits
    lz.symbol_codes = single_symbol_code(510, symbol);
    lz.position_codes = single_symbol_code(14, position_class);
}

// A section in which every symbol has a 9-bit code, so that a symbol's code
// is its own value, and matches are all of one distance class.
void put_nine_bit_section(LzWriter& lz, uint16_t count, unsigned position_class)
{
    BitWriter& w = lz.bits;
    w.put(count, 16);          // symbols in the section
    w.put(0, 5);               // bit-length code: count 0, so one symbol...
    w.put(11, 5);              // ...11, a length of 9, which takes no bits
    w.put(510, 9);             // symbol code: 510 lengths, each 9 from no bits
    w.put(0, 4);               // position code: count 0, so one class...
    w.put(position_class, 4);  // ...read with 4 bits
    lz.symbol_codes = canonical_codes(std::vector<unsigned>(510, 9));
    lz.position_codes = single_symbol_code(14, position_class);
}

writer::Bytes pattern(size_t n, unsigned seed)
{
    writer::Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * seed + i / 251 + seed);
    return b;
}

writer::Bytes decode_stream(const LzWriter& lz, uint32_t unpacked_size)
{
    return decode_framed(frame_packed(lz.bits.bytes(), unpacked_size));
}

TEST(EdgeForms, SectionsBeginMidChunkAndDistanceZeroRepeatsTheLastByte)
{
    LzWriter lz;
    put_single_symbol_section(lz, 1, 'A', 0);
    lz.literal('A');
    put_single_symbol_section(lz, 1, 509, 0);
    lz.match(256, 0);  // 256 copies of the byte before
    put_single_symbol_section(lz, 2, 'B', 0);
    lz.literals({'B', 'B'});
    writer::Bytes expected = writer::Bytes(257, 'A');
    expected.push_back('B');
    expected.push_back('B');
    ASSERT_EQ(lz.expected, expected);
    EXPECT_EQ(decode_stream(lz, 259), expected);
}

// A code sent with a count of 0 has one symbol, read with the width of the
// count, and its lookups take no bits: here each code in turn.
TEST(EdgeForms, SingleSymbolCodesTakeNoBits)
{
    // The bit-length code: symbol 11, read with 5 bits, gives each of the
    // 510 symbol lengths 9 from no bits; the literals then take 9 bits each.
    LzWriter bitlen;
    put_nine_bit_section(bitlen, 3, 0);
    bitlen.literals(bytes_of("abc"));
    EXPECT_EQ(bitlen.bits.bytes().size(), (43 + 3 * 9 + 7) / 8u);  // header, 3 literals
    EXPECT_EQ(decode_stream(bitlen, 3), bytes_of("abc"));

    // The symbol code: 'k', read with 9 bits; nothing follows the header.
    LzWriter symbol;
    put_single_symbol_section(symbol, 5, 'k', 0);
    EXPECT_EQ(symbol.bits.bytes().size(), 7u);  // the header's 52 bits
    EXPECT_EQ(decode_stream(symbol, 5), bytes_of("kkkkk"));

    // The position code: class 3, read with 4 bits; a match then takes only
    // its 2 extra bits (distances 4 to 7).
    LzWriter position;
    put_nine_bit_section(position, 8 + 2, 3);
    position.literals(bytes_of("01234567"));
    position.match(3, 4);
    position.match(5, 7);
    EXPECT_EQ(decode_stream(position, 16), bytes_of("0123456734534567"));
    EXPECT_EQ(position.expected, bytes_of("0123456734534567"));
}

TEST(EdgeForms, SectionCountOfZeroHolds65536Symbols)
{
    LzWriter lz;
    put_single_symbol_section(lz, 0, 'x', 0);
    put_single_symbol_section(lz, 1, 'y', 0);
    writer::Bytes expected(65536, 'x');
    expected.push_back('y');
    EXPECT_EQ(decode_stream(lz, 65537), expected);
}

TEST(EdgeForms, Distance8191CopiesTheByteOfThePreviousChunkAtTheSamePlace)
{
    LzWriter lz;
    put_nine_bit_section(lz, 8192 + 2 + 3, 13);
    lz.literals(pattern(8192, 13));
    lz.match(5, 8191);  // the first 5 bytes of the previous chunk
    lz.literal('!');
    writer::Bytes expected = pattern(8192, 13);
    expected.insert(expected.end(), expected.begin(), expected.begin() + 5);
    expected.push_back('!');
    ASSERT_EQ(lz.expected, expected);
    // Sources just ahead of the bytes being written, which they overwrite
    // as the match goes on, and one wholly ahead.
    lz.match(20, 8190);
    lz.match(30, 8185);
    lz.match(9, 8100);
    EXPECT_EQ(decode_stream(lz, static_cast<uint32_t>(lz.expected.size())), lz.expected);
}

TEST(EdgeForms, ChunkEndingInsideAMatchResumesIt)
{
    LzWriter lz;
    put_nine_bit_section(lz, 8189 + 1 + 8188 + 1 + 1, 2);
    lz.literals(pattern(8189, 7));
    lz.match(3, 3);  // ends exactly with the first chunk
    lz.literals(pattern(8188, 11));
    lz.match(10, 3);  // 4 bytes in the second chunk, 6 in the third
    lz.literal('z');
    ASSERT_EQ(lz.expected.size(), 2 * 8192u + 7);
    EXPECT_EQ(decode_stream(lz, static_cast<uint32_t>(lz.expected.size())), lz.expected);
}

// The bit-length code's count of exactly 3 is still followed by the 2-bit
// run of zero lengths; a count below 3 is not.
TEST(EdgeForms, ZeroRunAfterTheThirdBitLengthOnlyWithThreeOrMore)
{
    LzWriter three;
    BitWriter& w = three.bits;
    w.put(1, 16);           // one symbol in the section
    w.put(3, 5);            // bit-length code: 3 lengths
    w.put_small_length(1);  // symbol 0: length 1
    w.put_small_length(1);  // symbol 1: length 1
    w.put_small_length(0);  // symbol 2: unused
    w.put(3, 2);            // zero run after the third length: 3 more unused
    w.put(0, 9);            // symbol code: count 0, so one symbol...
    w.put('q', 9);          // ...'q'
    w.put(0, 4);            // position code: count 0, so one class...
    w.put(0, 4);            // ...class 0
    EXPECT_EQ(decode_stream(three, 1), bytes_of("q"));

    LzWriter two;
    BitWriter& v = two.bits;
    v.put(1, 16);           // one symbol in the section
    v.put(2, 5);            // bit-length code: 2 lengths, no zero run
    v.put_small_length(1);  // symbol 0: length 1
    v.put_small_length(1);  // symbol 1: length 1
    v.put(0, 9);            // symbol code: count 0, so one symbol...
    v.put('r', 9);          // ...'r'
    v.put(0, 4);            // position code: count 0, so one class...
    v.put(0, 4);            // ...class 0
    EXPECT_EQ(decode_stream(two, 1), bytes_of("r"));
}

// Small-code lengths of 7 and more, sent in unary; bit-length codes of 9
// bits, symbol codes of 13 and 16 bits and position codes of 13 and 16 bits:
// each walks its tree past the 8- or 12-bit table, the longest to bit 0.
TEST(EdgeForms, LongCodesWalkTheirTrees)
{
    LzWriter lz;
    BitWriter& w = lz.bits;
    const unsigned SYMBOL_13 = 'Z';
    const unsigned SYMBOL_16 = 'Y';
    w.put(4200 + 6, 16);    // symbols in the section
    w.put(19, 5);           // bit-length code: 19 lengths
    w.put_small_length(0);  // 0: one zero length, unused
    w.put_small_length(0);  // 1: a run of 3-18 zero lengths, unused
    w.put_small_length(0);  // 2: a run of 20-531 zero lengths, unused
    w.put(3, 2);            // zero run: lengths 3 to 5 unused
    for (int c = 6; c <= 10; c++)
        w.put_small_length(0);  // 6-10 unused
    w.put_small_length(1);      // 11 (a symbol length of 9): code 0
    for (int c = 12; c <= 14; c++)
        w.put_small_length(0);  // 12-14 unused
    w.put_small_length(9);      // 15 (a symbol length of 13): 9 bits, 111 11 0
    w.put_small_length(0);      // 16 unused
    w.put_small_length(0);      // 17 unused
    w.put_small_length(9);      // 18 (a symbol length of 16): 9 bits
    std::vector<unsigned> bitlen_lengths(19, 0);
    bitlen_lengths[11] = 1;
    bitlen_lengths[15] = 9;
    bitlen_lengths[18] = 9;
    std::vector<Code> bitlen_codes = canonical_codes(bitlen_lengths);

    w.put(510, 9);  // symbol code: 510 lengths, with the bit-length code
    std::vector<unsigned> symbol_lengths(510, 9);
    symbol_lengths[SYMBOL_13] = 13;
    symbol_lengths[SYMBOL_16] = 16;
    for (unsigned s = 0; s < 510; s++)
        lz.put(bitlen_codes[symbol_lengths[s] + 2]);
    lz.symbol_codes = canonical_codes(symbol_lengths);

    w.put(14, 4);  // position code: 14 lengths
    const std::vector<unsigned> position_lengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 13};
    for (unsigned length : position_lengths)
        w.put_small_length(length);
    lz.position_codes = canonical_codes(position_lengths);

    lz.literals(pattern(4200, 3));
    lz.literal(SYMBOL_13);
    lz.literal(SYMBOL_16);
    lz.match(4, 4100);  // class 13, a 13-bit code
    lz.match(3, 2050);  // class 12, a 16-bit code
    lz.match(5, 1500);  // class 11, a 13-bit code
    lz.match(3, 1);     // class 1, a 2-bit code
    EXPECT_EQ(decode_stream(lz, static_cast<uint32_t>(lz.expected.size())), lz.expected);
}

// The block's packed bytes end before its symbols do: the missing bits are
// zeros, here 9-bit codes of the literal 0.
TEST(EdgeForms, PackedBytesEndingEarlyReadAsZeros)
{
    LzWriter lz;
    put_nine_bit_section(lz, 6, 0);
    lz.literals(bytes_of("abc"));
    writer::Bytes expected = bytes_of("abc");
    expected.resize(6, 0);
    EXPECT_EQ(decode_stream(lz, 6), expected);
}

// The content ends with symbols of its last section left over, and packed
// bytes after them: neither is read.
TEST(EdgeForms, ContentEndingBeforeItsSectionLeavesTheRest)
{
    LzWriter lz;
    put_nine_bit_section(lz, 10, 0);
    lz.literals(bytes_of("0123456789"));
    writer::Bytes packed = lz.bits.bytes();
    packed.insert(packed.end(), 8192 * 2, 0xFF);
    writer::Bytes framed = frame_packed(packed, 4);
    BlockFile file(framed);
    EXPECT_EQ(file.decode(0), bytes_of("0123"));
    EXPECT_LE(file.file_position(), framed.size() - 4) << "past the packed bytes";
}

// The packed bytes come in reads of 8192, and the next read comes just when
// a reader that holds 16 bits ahead first needs a byte beyond them: once
// 65,521 bits are used. A read that comes short fails the chunk being
// decoded. Zero-bit symbols, then 9-bit literals, put that moment at the
// first symbol of the second chunk, or with one symbol fewer at the last of
// the first.
TEST(EdgeForms, PackedBytesAreReadAgainJustWhenTheFirstBeyondIsNeeded)
{
    struct Case {
        uint16_t free_symbols;  // symbols of no bits in front of the literals
        uint32_t delivered;
    };
    for (const Case& c : {Case{923, 8192}, Case{922, 0}}) {
        SCOPED_TRACE(c.free_symbols);
        LzWriter lz;
        put_single_symbol_section(lz, c.free_symbols, 'a', 0);  // 52 bits
        lz.literals(writer::Bytes(c.free_symbols, 'a'));
        put_nine_bit_section(lz, 8000, 0);  // 43 bits
        lz.literals(pattern(8000, 7));
        writer::Bytes packed = lz.bits.bytes();
        ASSERT_GT(packed.size(), 8192u);
        uint32_t size = static_cast<uint32_t>(lz.expected.size());
        writer::Bytes framed = frame_packed(packed, size);
        framed.resize(8 + 8192);  // the file ends with the first read's bytes
        BlockFile file(framed);
        writer::Bytes got = file.decode_part(0, size);
        EXPECT_TRUE(block_stream.failed);
        EXPECT_EQ(block_stream.content_size, c.delivered);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.delivered, lz.expected.begin()));
    }
}

// A match that reaches before the block's first byte copies what the window
// holds at that place: the first 8 places hold the block's own header, the
// others what the previous block left there.
TEST(EdgeForms, MatchBeforeTheBlockStartCopiesTheWindowAsItStands)
{
    LzWriter header_copy;
    BitWriter& w = header_copy.bits;
    w.put(1, 16);            // one symbol in the section
    w.put(0, 5);             // bit-length code: count 0, so one symbol...
    w.put(0, 5);             // ...unused
    w.put(0, 9);             // symbol code: count 0, so one symbol...
    w.put(256 + 8 - 3, 9);   // ...a match of 8
    w.put(0, 4);             // position code: count 0, so one class...
    w.put(13, 4);            // ...13: distances 4096-8191
    w.put(8191 - 4096, 12);  // distance 8191: each byte copies its own place
    writer::Bytes packed = header_copy.bits.bytes();
    writer::Bytes framed = frame_packed(packed, 8);
    EXPECT_EQ(decode_framed(framed), writer::Bytes(framed.begin(), framed.begin() + 8));

    // A block of 9000 bytes leaves its second chunk at places 0-807 and its
    // first at 808-8191; the next block's match 100 bytes back from its
    // first byte starts at place 8092.
    LzWriter first;
    put_nine_bit_section(first, 9000, 0);
    first.literals(pattern(9000, 5));
    LzWriter second;
    BitWriter& v = second.bits;
    v.put(1, 16);            // one symbol in the section
    v.put(0, 5);             // bit-length code: count 0, so one symbol...
    v.put(0, 5);             // ...unused
    v.put(0, 9);             // symbol code: count 0, so one symbol...
    v.put(256 + 20 - 3, 9);  // ...a match of 20
    v.put(0, 4);             // position code: count 0, so one class...
    v.put(7, 4);             // ...7: distances 64-127
    v.put(99 - 64, 6);       // distance 99
    writer::Bytes file_bytes = frame_packed(first.bits.bytes(), 9000);
    uint32_t second_offset = static_cast<uint32_t>(file_bytes.size());
    writer::Bytes framed_second = frame_packed(second.bits.bytes(), 20);
    file_bytes.insert(file_bytes.end(), framed_second.begin(), framed_second.end());
    BlockFile file(file_bytes);
    ASSERT_EQ(file.decode(0), first.expected);
    EXPECT_EQ(file.decode(second_offset),
              writer::Bytes(first.expected.begin() + 8092, first.expected.begin() + 8112));
}

}  // namespace
}  // namespace veyrand::test
