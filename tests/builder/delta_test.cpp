// The delta encoder against its replay, which carries a stream out exactly
// as the installer does: every generated pair must rebuild byte for byte,
// along a forward-only read, in the shortest count encoding.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "builder_fixtures.h"
#include "delta/delta.h"

namespace veyrand {
namespace {

using test::random_bytes;

delta::Bytes bytes(const std::string& s) { return delta::Bytes(s.begin(), s.end()); }

// Text-like data: words from a small vocabulary, so there are many short
// repeats that must not mislead the alignment.
delta::Bytes text_like(size_t n, uint32_t seed)
{
    static const char* words[] = {"int ", "return ", "value", "(",    ")",     ";\n",
                                  "if ",  "else ",   "{\n",   "}\n",  "x",     "y",
                                  " = ",  "0",       "1",     "for ", "while "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n)
        s += words[rng() % 17];
    s.resize(n);
    return bytes(s);
}

delta::Bytes concat(std::initializer_list<delta::Bytes> parts)
{
    delta::Bytes out;
    for (const delta::Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

delta::Bytes slice(const delta::Bytes& b, size_t from, size_t to)
{
    return delta::Bytes(b.begin() + from, b.begin() + to);
}

// Every few hundred bytes a few bytes change, as addresses do in a rebuilt
// executable.
delta::Bytes scattered_edits(delta::Bytes b, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (size_t at = rng() % 300; at + 4 < b.size(); at += 100 + rng() % 400)
        for (int k = 0; k < 4; k++)
            b[at + k] ^= (uint8_t)(1 + rng() % 255);
    return b;
}

struct Pair {
    const char* name;
    delta::Bytes old_file;
    delta::Bytes new_file;
    // The stream may carry at most this many literal bytes.
    uint64_t literal_max;
};

std::vector<Pair> pairs()
{
    delta::Bytes base = random_bytes(200000, 1);
    delta::Bytes text = text_like(100000, 2);
    delta::Bytes big = random_bytes(3 << 20, 3);
    std::vector<Pair> p;
    p.push_back({"identical", base, base, 0});
    p.push_back({"both empty", {}, {}, 0});
    p.push_back({"old empty", {}, slice(base, 0, 1000), 1000});
    p.push_back({"new empty", base, {}, 0});
    p.push_back({"unrelated", random_bytes(5000, 7), random_bytes(6000, 8), 6000});
    p.push_back(
        {"insertion", base,
         concat({slice(base, 0, 90000), bytes("INSERTED TEXT"), slice(base, 90000, 200000)}), 13});
    p.push_back({"deletion", base, concat({slice(base, 0, 50000), slice(base, 50100, 200000)}), 0});
    p.push_back({"replaced run", base,
                 concat({slice(base, 0, 1000), random_bytes(777, 9), slice(base, 1777, 200000)}),
                 777});
    p.push_back({"prefix and suffix", base, concat({bytes("HEAD"), base, bytes("TAIL")}), 8});
    // A block moved back cannot be read again by a forward-only read; it
    // costs its bytes once, and everything else is still copied.
    p.push_back(
        {"block moved back", base,
         concat({slice(base, 150000, 160000), slice(base, 0, 150000), slice(base, 160000, 200000)}),
         10000});
    p.push_back({"text edits", text,
                 concat({slice(text, 0, 30000), bytes("while (x) { y = 1; }\n"),
                         slice(text, 30000, 70000), slice(text, 70050, 100000)}),
                 21});
    p.push_back({"scattered edits", base, scattered_edits(base, 4), 200000 / 100 * 4});
    p.push_back({"run of zeros grows", delta::Bytes(70000, 0), delta::Bytes(140000, 0), 70000});
    p.push_back({"large with edits", big,
                 concat({slice(big, 0, 1 << 20), bytes("xyz"), slice(big, (1 << 20) + 5, 3 << 20)}),
                 3});
    return p;
}

// The builder's effort, and a reference's: priced rounds, a thorough
// search and every form of stream.
std::vector<delta::DeltaEffort> efforts()
{
    delta::DeltaEffort thorough;
    thorough.rounds = 3;
    thorough.forms = {{1, 1}, {2, 4}, {4, 1000}};
    thorough.thorough = true;
    return {delta::DeltaEffort{}, thorough};
}

TEST(DeltaRoundTrip, EveryPairRebuildsExactlyAlongAForwardRead)
{
    for (const delta::DeltaEffort& effort : efforts())
        for (const Pair& p : pairs()) {
            SCOPED_TRACE(std::string(p.name) + (effort.thorough ? " (thorough)" : ""));
            delta::DeltaStats stats;
            delta::Bytes stream = encode_delta(p.old_file, p.new_file, {}, &stats, effort);
            delta::Replay r = delta::replay_delta(p.old_file, stream, {});
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.output, p.new_file);
            EXPECT_EQ(r.checksum, delta::file_checksum(p.new_file));
            EXPECT_EQ(r.stream_length, stream.size());
            EXPECT_LE(stats.literal, p.literal_max);
        }
}

TEST(DeltaAlignment, MatchesIncreaseInBothFilesAndHoldEqualBytes)
{
    // Prices that make short copies dear, as in text, and an index of
    // every position.
    delta::DeltaPrices dear{{}, 60.0f};
    for (delta::AlignOptions options : {delta::AlignOptions{}, delta::AlignOptions{&dear, true}})
        for (const Pair& p : pairs()) {
            SCOPED_TRACE(std::string(p.name) + (options.thorough ? " (priced, thorough)" : ""));
            std::vector<delta::Match> matches = align_files(p.old_file, p.new_file, options);
            uint64_t old_at = 0, new_at = 0;
            for (const delta::Match& m : matches) {
                ASSERT_GE(m.old_pos, old_at);
                ASSERT_GE(m.new_pos, new_at);
                ASSERT_LE(m.old_end(), p.old_file.size());
                ASSERT_LE(m.new_end(), p.new_file.size());
                ASSERT_TRUE(std::equal(p.old_file.begin() + m.old_pos,
                                       p.old_file.begin() + m.old_end(),
                                       p.new_file.begin() + m.new_pos));
                old_at = m.old_end();
                new_at = m.new_end();
            }
        }
}

// Each count in its shortest form: 1 to 63 in the operation byte, up to
// 65535 extended, longer runs as full 65535-byte operations and the rest.
TEST(DeltaEncoding, CountsTakeTheirShortestForm)
{
    struct Case {
        size_t length;
        std::vector<uint8_t> stream;
    } cases[] = {
        {0, {0x00, 0x00, 0x00}},
        {1, {0x41, 0x00, 0x00, 0x00}},
        {63, {0x7F, 0x00, 0x00, 0x00}},
        {64, {0x40, 0x40, 0x00, 0x00, 0x00, 0x00}},
        {65535, {0x40, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {65536, {0x40, 0xFF, 0xFF, 0x41, 0x00, 0x00, 0x00}},
        {65535 + 63, {0x40, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00}},
        {65535 + 64, {0x40, 0xFF, 0xFF, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        delta::Bytes file = random_bytes(c.length, 11);
        std::vector<delta::Match> whole;
        if (c.length > 0)
            whole.push_back({0, 0, c.length});
        EXPECT_EQ(write_delta_stream(file, file, whole), c.stream);
    }
}

// Copies and skips of a few short counts go, where the form asks for it,
// as that many one-byte operations; literal runs never do, so their bytes
// stay together for the packer.
TEST(DeltaEncoding, AFormSplitsCopiesIntoShortOperations)
{
    struct Case {
        const char* what;
        size_t old_length, new_length;
        uint32_t parts;
        std::vector<uint8_t> head;  // the stream before any literal bytes
        size_t literals;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"64 in two", 64, 64, 4, {0x7F, 0x41, 0x00, 0x00, 0x00}, 0, {}},
        {"four full", 252, 252, 4, {0x7F, 0x7F, 0x7F, 0x7F, 0x00, 0x00, 0x00}, 0, {}},
        {"one more is extended", 253, 253, 4, {0x40, 0xFD, 0x00, 0x00, 0x00, 0x00}, 0, {}},
        {"one part is the shortest form", 64, 64, 1, {0x40, 0x40, 0x00, 0x00, 0x00, 0x00}, 0, {}},
        {"an insert stays whole", 0, 64, 4, {0x80, 0x40, 0x00}, 64, {0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delta::Bytes new_file = random_bytes(c.new_length, 12);
        delta::Bytes old_file = slice(new_file, 0, c.old_length);
        std::vector<delta::Match> whole;
        if (c.old_length > 0)
            whole.push_back({0, 0, c.old_length});
        delta::Bytes expected = c.head;
        expected.insert(expected.end(), new_file.end() - c.literals, new_file.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(
            write_delta_stream(old_file, new_file, whole, nullptr, delta::StreamForm{2, c.parts}),
            expected);
    }
}

TEST(DeltaEncoding, GapsReplaceBeforeTheyInsertOrSkip)
{
    delta::Bytes old_file = bytes("0123456789abcdefghijklmnopqrstuvwxyz");
    // 10 bytes of old replaced by 3 new ones: one replace of 3, one skip of 7.
    delta::Bytes new_file = concat({slice(old_file, 0, 10), bytes("XYZ"), slice(old_file, 20, 36)});
    std::vector<delta::Match> m = {{0, 0, 10}, {13, 20, 16}};
    delta::StreamSources sources;
    EXPECT_EQ(write_delta_stream(old_file, new_file, m, nullptr, {}, &sources),
              (delta::Bytes{0x4A, 0xC3, 'X', 'Y', 'Z', 0x07, 0x50, 0x00, 0x00, 0x00}));
    // The literals are new bytes 10 to 12; everything else is operations.
    EXPECT_EQ(sources, (delta::StreamSources{0, 0, 11, 12, 13, 0, 0, 0, 0, 0}));
    // 2 old bytes replaced by 5: a replace of 2 and an insert of 3.
    new_file = concat({slice(old_file, 0, 10), bytes("VWXYZ"), slice(old_file, 12, 36)});
    m = {{0, 0, 10}, {15, 12, 24}};
    EXPECT_EQ(write_delta_stream(old_file, new_file, m),
              (delta::Bytes{0x4A, 0xC2, 'V', 'W', 0x83, 'X', 'Y', 'Z', 0x58, 0x00, 0x00, 0x00}));
    // After the last match the rest of the old file is never read.
    new_file = concat({slice(old_file, 0, 10), bytes("!")});
    m = {{0, 0, 10}};
    EXPECT_EQ(write_delta_stream(old_file, new_file, m),
              (delta::Bytes{0x4A, 0xC1, '!', 0x00, 0x00, 0x00}));
}

// The installer's own examples of streams, replayed.
TEST(DeltaReplay, CarriesOutStreamsAsTheInstallerDoes)
{
    delta::Bytes abcdef = bytes("ABCDEF");
    delta::Bytes stream = {0x41, 0xC2, 'x', 'y', 0x01, 0x81, 'z', 0x42, 0x00, 0x00, 0x00};
    delta::Replay r = delta::replay_delta(abcdef, stream, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.output, bytes("AxyzEF"));
    EXPECT_EQ(r.checksum, 0xCDC7);

    r = replay_delta(abcdef, stream, delta::KeptRegion{1, 2, 2});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.output, bytes("AxBCEF"));
    EXPECT_EQ(r.checksum, 0x6BC4);

    r = delta::replay_delta(bytes("ABCD"), delta::Bytes{0xC2, 'x', 'y', 0x42, 0x00, 0x00, 0x00},
                            {});
    EXPECT_EQ(r.output, bytes("xyCD"));

    for (uint8_t end : {0x40, 0x80, 0xC0}) {
        r = delta::replay_delta(abcdef, delta::Bytes{0x42, end, 0x00, 0x00}, {});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.output, bytes("AB"));
    }
    EXPECT_EQ(delta::file_checksum(bytes("abc")), 0x7466);
}

TEST(DeltaReplay, RefusesStreamsThatCannotBeCarriedOut)
{
    delta::Bytes old_file = bytes("ABCDEF");
    struct Case {
        const char* name;
        delta::Bytes stream;
    } cases[] = {
        {"no end marker", {0x42}},
        {"cut extended count", {0x40, 0x05}},
        {"cut literals", {0x83, 'a'}},
        {"copy past the old file", {0x47, 0x00, 0x00, 0x00}},
        {"skip past the old file", {0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delta::Replay r = delta::replay_delta(old_file, c.stream, {});
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
}

// A kept region carries the installed file's bytes over: the stream builds
// the new version with those bytes taken from the old one, and neither
// checksum counts them.
TEST(DeltaKeptRegion, TheRebuiltFileHoldsTheOldKeptBytes)
{
    delta::Bytes old_file = random_bytes(50000, 21);
    delta::Bytes new_file = concat(
        {slice(old_file, 0, 20000), bytes("a new part"), slice(old_file, 20000, 50000)});
    // The serial number at 1000 in the old version sits at 1000 in the new
    // one too; the publisher's new build has another there.
    for (int k = 0; k < 16; k++)
        new_file[1000 + k] = (uint8_t)('A' + k);
    delta::KeptRegion kept{1000, 1000, 16};
    delta::Bytes stream = encode_delta(old_file, new_file, kept);
    delta::Replay r = replay_delta(old_file, stream, kept);
    ASSERT_TRUE(r.ok) << r.error;
    delta::Bytes expected = rebuilt_file(old_file, new_file, kept);
    EXPECT_EQ(r.output, expected);
    EXPECT_TRUE(
        std::equal(old_file.begin() + 1000, old_file.begin() + 1016, r.output.begin() + 1000));
    EXPECT_EQ(r.checksum, delta::file_checksum(new_file, 1000, 16));
    // A user's installed copy with another serial has the same checksum.
    delta::Bytes users = old_file;
    users[1005] ^= 0xFF;
    EXPECT_EQ(delta::file_checksum(users, 1000, 16), delta::file_checksum(old_file, 1000, 16));
}

}  // namespace
}  // namespace veyrand

namespace veyrand {
namespace {

TEST(DeltaVerify, ComparesTheRebuiltFileWithoutHoldingIt)
{
    delta::Bytes old_file = random_bytes(20000, 31);
    delta::Bytes new_file = concat(
        {slice(old_file, 0, 5000), bytes("new bytes"), slice(old_file, 6000, 20000)});
    delta::Bytes stream = delta::encode_delta(old_file, new_file, {});
    EXPECT_TRUE(delta::verify_delta(old_file, stream, {}, new_file).ok);
    delta::Bytes other = new_file;
    other[12345] ^= 1;
    delta::Replay r = delta::verify_delta(old_file, stream, {}, other);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("byte 12345"), std::string::npos) << r.error;
    other = new_file;
    other.push_back(0);
    EXPECT_FALSE(delta::verify_delta(old_file, stream, {}, other).ok);
    delta::KeptRegion kept{100, 100, 8};
    delta::Bytes with_kept = new_file;
    for (int k = 0; k < 8; k++)
        with_kept[100 + k] = 'K';
    stream = encode_delta(old_file, with_kept, kept);
    EXPECT_TRUE(verify_delta(old_file, stream, kept, rebuilt_file(old_file, with_kept, kept)).ok);
    EXPECT_FALSE(verify_delta(old_file, stream, kept, with_kept).ok);
}

}  // namespace
}  // namespace veyrand

namespace veyrand {
namespace {

// Many small pairs made by random edits over a small alphabet, so repeats
// abound: every stream must rebuild its new file exactly.
TEST(DeltaRoundTrip, RandomEditsOfRepetitiveData)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 400; round++) {
        SCOPED_TRACE(round);
        delta::Bytes old_file(rng() % 3000);
        int alphabet = 1 + rng() % 6;
        for (uint8_t& b : old_file)
            b = (uint8_t)('a' + rng() % alphabet);
        delta::Bytes new_file = old_file;
        int edits = rng() % 12;
        for (int k = 0; k < edits; k++) {
            size_t at = new_file.empty() ? 0 : rng() % new_file.size();
            size_t n = 1 + rng() % 200;
            switch (rng() % 4) {
            case 0:  // insert fresh bytes
                new_file.insert(new_file.begin() + at, n, (uint8_t)('A' + rng() % 26));
                break;
            case 1:  // delete
                new_file.erase(new_file.begin() + at,
                               new_file.begin() + std::min(new_file.size(), at + n));
                break;
            case 2:  // overwrite
                for (size_t j = at; j < std::min(new_file.size(), at + n); j++)
                    new_file[j] = (uint8_t)rng();
                break;
            default:  // copy a stretch of the old file elsewhere
                if (!old_file.empty()) {
                    size_t from = rng() % old_file.size();
                    size_t len = std::min(n, old_file.size() - from);
                    new_file.insert(new_file.begin() + at, old_file.begin() + from,
                                    old_file.begin() + from + len);
                }
            }
        }
        delta::Bytes stream = delta::encode_delta(old_file, new_file, {});
        delta::Replay r = delta::replay_delta(old_file, stream, {});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.output, new_file);
        ASSERT_LE(stream.size(), new_file.size() + 3 + 3 * (new_file.size() / 63 + 1) + 6);
    }
}

}  // namespace
}  // namespace veyrand
