// Real lh5 streams written by other LHA programs, each framed as a packed
// block and decoded through the block stream: every member must give its
// length, CRC-16 and SHA-256 exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "blocks/packed_block.h"
#include "package/block_stream.h"

namespace veyrand::test {
namespace {

const fs::path CORPUS = VEYRAND_LZH_CORPUS;

struct Member {
    std::string archive;
    std::string member;
    uint32_t data_offset = 0;
    uint32_t compressed_size = 0;
    uint64_t original_size = 0;
    uint16_t crc16 = 0;
    std::string sha256;
    std::string packed_sha256;
    std::string kind;  // positive, extra or negative
    std::string same_stream_as;
};

void PrintTo(const Member& m, std::ostream* out) { *out << m.archive << ":" << m.member; }

std::vector<Member> load_manifest()
{
    std::vector<Member> members;
    std::ifstream in(CORPUS / "MANIFEST.tsv");
    std::string line;
    std::vector<std::string> columns;
    auto split = [](const std::string& text) {
        std::vector<std::string> fields;
        std::stringstream ss(text);
        std::string field;
        while (std::getline(ss, field, '\t'))
            fields.push_back(field);
        return fields;
    };
    if (!std::getline(in, line))
        return members;
    columns = split(line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields = split(line);
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < columns.size() && i < fields.size(); i++)
            row[columns[i]] = fields[i];
        Member m;
        m.archive = row["archive"];
        m.member = row["member"];
        m.data_offset = static_cast<uint32_t>(std::stoul(row["data_offset"]));
        m.compressed_size = static_cast<uint32_t>(std::stoul(row["compressed_size"]));
        m.original_size = std::stoull(row["original_size"]);
        m.crc16 = static_cast<uint16_t>(std::stoul(row["crc16"], nullptr, 16));
        m.sha256 = row["sha256"];
        m.packed_sha256 = row["packed_sha256"];
        m.kind = row["class"];
        m.same_stream_as = row["same_stream_as"];
        members.push_back(m);
    }
    return members;
}

const std::vector<Member>& manifest()
{
    static const std::vector<Member> members = load_manifest();
    return members;
}

std::vector<Member> members_of(const std::string& kind)
{
    std::vector<Member> out;
    for (const Member& m : manifest())
        if (m.kind == kind)
            out.push_back(m);
    return out;
}

Member only_member_of(const std::string& kind)
{
    std::vector<Member> members = members_of(kind);
    if (members.size() != 1)
        throw std::runtime_error("the manifest should have one " + kind + " row");
    return members[0];
}

// The member's packed bytes as they stand in its archive (fewer when the
// archive is cut short).
writer::Bytes packed_bytes(const Member& m)
{
    writer::Bytes archive = writer::read_file_bytes(CORPUS / m.archive);
    size_t end = std::min<size_t>(archive.size(), size_t{m.data_offset} + m.compressed_size);
    return writer::Bytes(archive.begin() + m.data_offset, archive.begin() + end);
}

TEST(LzhCorpus, HasEveryMember)
{
    EXPECT_EQ(members_of("positive").size(), 41u) << "corpus at " << CORPUS;
    EXPECT_EQ(members_of("extra").size(), 1u);
    EXPECT_EQ(members_of("negative").size(), 1u);
}

class PositiveMember : public testing::TestWithParam<Member> {};

TEST_P(PositiveMember, DecodesToItsDigests)
{
    const Member& m = GetParam();
    writer::Bytes packed = packed_bytes(m);
    ASSERT_EQ(sha256_hex(packed), m.packed_sha256) << "the slice of the archive";
    writer::Bytes framed = frame_packed(packed, static_cast<uint32_t>(m.original_size));
    // Other bytes after the block: the stream must stop at packed_size.
    framed.insert(framed.end(), 16, 0xEE);
    BlockFile file(framed);

    writer::Bytes one_by_one = file.decode(0, Taking::byte_at_a_time);
    EXPECT_EQ(one_by_one.size(), m.original_size);
    EXPECT_EQ(lha_crc16(one_by_one), m.crc16);
    EXPECT_EQ(sha256_hex(one_by_one), m.sha256);
    EXPECT_EQ(file.file_position(), 8 + m.compressed_size) << "read past the packed bytes";
    EXPECT_EQ(next_byte(), 0) << "past the content";

    // The same block started again and taken in reads of odd sizes.
    writer::Bytes odd = file.decode(0, Taking::odd_reads);
    EXPECT_EQ(sha256_hex(odd), m.sha256);

    // Skipped stretches must not disturb what follows them.
    std::vector<bool> taken;
    writer::Bytes skipping = file.decode(0, Taking::skips, &taken);
    ASSERT_EQ(skipping.size(), one_by_one.size());
    size_t compared = 0;
    for (size_t i = 0; i < skipping.size(); i++) {
        if (!taken[i])
            continue;
        ASSERT_EQ(skipping[i], one_by_one[i]) << "at " << i;
        compared++;
    }
    EXPECT_GT(compared, skipping.size() / 3);
}

std::string member_name(const testing::TestParamInfo<Member>& info)
{
    std::string name = info.param.archive + "_" + info.param.member;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(LzhCorpus, PositiveMember, testing::ValuesIn(members_of("positive")),
                         member_name);

// Distinct streams one after another in one file, decoded in an order that
// leaves each block's tables, window and unfinished match to the next; one
// is abandoned half-way. Each block must decode as if alone.
TEST(LzhCorpus, BlocksAfterOneAnotherDecodeAsAlone)
{
    std::vector<Member> distinct;
    for (const Member& m : members_of("positive"))
        if (m.same_stream_as == "-")
            distinct.push_back(m);
    ASSERT_GE(distinct.size(), 11u);

    writer::Bytes file_bytes = {1, 2, 3};
    std::vector<uint32_t> offsets;
    for (const Member& m : distinct) {
        offsets.push_back(static_cast<uint32_t>(file_bytes.size()));
        writer::Bytes framed = frame_packed(packed_bytes(m),
                                            static_cast<uint32_t>(m.original_size));
        file_bytes.insert(file_bytes.end(), framed.begin(), framed.end());
        file_bytes.push_back(0x5A);
    }
    BlockFile file(file_bytes);
    for (size_t k = distinct.size(); k-- > 0;) {
        SCOPED_TRACE(distinct[k].archive);
        // Leave the long streams part-way through, in the middle of a section.
        if (distinct[k].original_size > 100000)
            file.decode_part(offsets[k], 77777);
        size_t next = (k + 3) % distinct.size();
        writer::Bytes got = file.decode(offsets[next]);
        EXPECT_EQ(sha256_hex(got), distinct[next].sha256) << distinct[next].archive;
    }
}

// A cut-short stream: the missing bits read as zeros, the block still gives
// exactly its length, and the damage shows in the checksum.
TEST(LzhCorpus, TruncatedMemberGivesItsLengthAndAnotherCrc)
{
    const Member m = only_member_of("negative");
    writer::Bytes packed = packed_bytes(m);
    ASSERT_LT(packed.size(), m.compressed_size);
    // Framed with the bytes there are: the missing bits are zeros.
    writer::Bytes got = decode_framed(frame_packed(packed, static_cast<uint32_t>(packed.size()),
                                                   static_cast<uint32_t>(m.original_size)));
    EXPECT_EQ(got.size(), m.original_size);
    EXPECT_NE(lha_crc16(got), m.crc16);
    // Framed with the size the archive claims, the file ends before the
    // block does: the read comes short, and the stream ends before the chunk
    // that would be made of bytes never read.
    BlockFile file(frame_packed(packed, m.compressed_size, static_cast<uint32_t>(m.original_size)));
    file.decode_part(0, static_cast<uint32_t>(m.original_size));
    EXPECT_TRUE(block_stream.failed);
    EXPECT_LT(block_stream.content_size, m.original_size);
    EXPECT_EQ(block_stream.position, block_stream.content_size);
}

// The 4.7 GB run of zeros, cut to a length that a block can give: nearly
// every symbol is a zero-bit match of 256 at distance 0.
TEST(LzhCorpus, HugeZeroMemberCutShortIsAllZeros)
{
    const Member m = only_member_of("extra");
    const uint32_t size = 24 * 1024 * 1024 + 5;
    writer::Bytes got = decode_framed(frame_packed(packed_bytes(m), size));
    ASSERT_EQ(got.size(), size);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0), static_cast<long>(size));
}

}  // namespace
}  // namespace veyrand::test
