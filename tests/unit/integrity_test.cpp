// The integrity record: its CRC-32 against a bit-at-a-time reference, the
// choice between its two copies, and the installer's check of a package in
// a real file.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "package/integrity_check.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

// The CRC straight from its definition, one bit at a time.
uint32_t reference_crc(const writer::Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

writer::Bytes random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    writer::Bytes b(n);
    for (uint8_t& x : b)
        x = static_cast<uint8_t>(gen());
    return b;
}

TEST(Crc32, MatchesItsDefinitionWhateverThePieces)
{
    EXPECT_EQ(writer::package_crc(bytes_of("")), 0u);
    EXPECT_EQ(writer::package_crc(bytes_of("123456789")), 0xCBF43926u);
    writer::Bytes data = random_bytes(100000, 1);
    EXPECT_EQ(writer::package_crc(data), reference_crc(data));
    Crc32Table table;
    build_crc32_table(&table);
    for (size_t piece : {1, 7, 8192, 65535}) {
        SCOPED_TRACE(piece);
        uint32_t crc = CRC32_START;
        for (size_t at = 0; at < data.size(); at += piece) {
            size_t n = std::min(piece, data.size() - at);
            crc = crc32_update(&table, crc, data.data() + at, static_cast<uint32_t>(n));
        }
        EXPECT_EQ(crc32_final(crc), reference_crc(data));
    }
}

// The two copies as the builder writes them for a package of 1000 bytes.
std::array<IntegrityRecord, INTEGRITY_COPIES> written_copies()
{
    writer::Bytes area = writer::integrity_area(random_bytes(1000, 2));
    std::array<IntegrityRecord, INTEGRITY_COPIES> copies;
    std::memcpy(copies.data(), area.data(), sizeof copies);
    return copies;
}

TEST(IntegrityRecord, FirstCopyThatHoldsIsRead)
{
    Crc32Table table;
    build_crc32_table(&table);
    auto fix_own_crc = [&](IntegrityRecord& r) { r.record_crc = integrity_record_crc(&table, &r); };
    struct Case {
        const char* what;
        std::function<void(std::array<IntegrityRecord, INTEGRITY_COPIES>&)> damage;
        int read;  // the copy read, -1 for none
    };
    const Case cases[] = {
        {"both whole", [](auto&) {}, 0},
        {"first tag changed", [](auto& c) { c[0].tag[0] ^= 1; }, 1},
        {"first length changed", [](auto& c) { c[0].package_length ^= 0x100; }, 1},
        {"first own CRC changed", [](auto& c) { c[0].record_crc ^= 1; }, 1},
        {"second CRC changed", [](auto& c) { c[1].package_crc ^= 1; }, 0},
        {"both damaged", [](auto& c) { c[0].reserved ^= 1, c[1].version ^= 1; }, -1},
        {"unknown version, own CRC holding",
         [&](auto& c) {
             for (IntegrityRecord& r : c)
                 r.version = INTEGRITY_VERSION_FILE + 1, fix_own_crc(r);
         },
         -1},
        {"first unknown version, second whole",
         [&](auto& c) { c[0].version = 0, fix_own_crc(c[0]); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto copies = written_copies();
        c.damage(copies);
        const IntegrityRecord* read = readable_integrity_record(&table, copies.data());
        EXPECT_EQ(read == nullptr ? -1 : static_cast<int>(read - copies.data()), c.read);
    }
    auto copies = written_copies();
    EXPECT_EQ(std::memcmp(copies[0].tag, "VEYRAND\x1A", 8), 0);
    EXPECT_EQ(copies[0].package_length, 1000u);
    EXPECT_EQ(std::memcmp(&copies[0], &copies[1], sizeof copies[0]), 0);
}

// A file of some lead bytes, the integrity area and a package, checked by
// the installer's own check through the host's DOS services.
class PackageFile : public testing::Test {
protected:
    IntegrityVerdict check(const writer::Bytes& file, uint32_t message_offset,
                           uint16_t buffer_size = 8192)
    {
        fs::path path = scratch_ / "INSTALL";
        writer::write_file_bytes(path, file);
        DosHandle handle = open_file(path.c_str(), OPEN_READ);
        EXPECT_GE(handle, 0);
        std::vector<uint8_t> buffer(buffer_size);
        IntegrityVerdict verdict = check_package_integrity(handle, message_offset, buffer.data(),
                                                           buffer_size);
        // The position is back at the message block, whatever the verdict.
        uint8_t first = 0;
        EXPECT_EQ(read_handle(handle, &first, 1), message_offset < file.size() ? 1 : 0);
        if (message_offset < file.size()) {
            EXPECT_EQ(first, file[message_offset]);
        }
        close_handle(handle);
        return verdict;
    }

    Scratch scratch_;
};

TEST_F(PackageFile, VerdictOnEachKindOfDamage)
{
    const writer::Bytes lead = random_bytes(100, 3), package = random_bytes(20000, 4);
    writer::Bytes sealed = lead;
    writer::Bytes area = writer::integrity_area(package);
    sealed.insert(sealed.end(), area.begin(), area.end());
    sealed.insert(sealed.end(), package.begin(), package.end());
    const uint32_t m = static_cast<uint32_t>(lead.size() + area.size());
    struct Case {
        const char* what;
        std::function<void(writer::Bytes&)> damage;
        uint32_t message_offset;
        IntegrityVerdict verdict;
    };
    const Case cases[] = {
        {"whole", [](writer::Bytes&) {}, m, INTEGRITY_HOLDS},
        {"package's first byte", [&](writer::Bytes& f) { f[m] ^= 1; }, m, INTEGRITY_FAILS},
        {"package's last byte", [](writer::Bytes& f) { f.back() ^= 0x80; }, m, INTEGRITY_FAILS},
        {"a byte appended", [](writer::Bytes& f) { f.push_back(0); }, m, INTEGRITY_FAILS},
        {"a byte cut", [](writer::Bytes& f) { f.pop_back(); }, m, INTEGRITY_FAILS},
        {"a lead byte", [](writer::Bytes& f) { f[0] ^= 1; }, m, INTEGRITY_HOLDS},
        {"first copy", [&](writer::Bytes& f) { f[m - 40] ^= 1; }, m, INTEGRITY_HOLDS},
        // With both copies damaged, a copy whose length and CRC fields came
        // through still vouches for the package; one that cannot leaves it
        // refused, since the package may be damaged as well.
        {"both copies' versions", [&](writer::Bytes& f) { f[m - 40] ^= 1, f[m - 16] ^= 1; }, m,
         INTEGRITY_HOLDS},
        {"both copies and the package",
         [&](writer::Bytes& f) { f[m - 40] ^= 1, f[m - 16] ^= 1, f[m + 1] ^= 1; }, m,
         INTEGRITY_FAILS},
        {"both copies' lengths", [&](writer::Bytes& f) { f[m - 36] ^= 1, f[m - 12] ^= 1; }, m,
         INTEGRITY_FAILS},
        {"other bytes in front",
         [&](writer::Bytes& f) { std::fill(f.begin() + (m - 48), f.begin() + m, 0x55); }, m,
         INTEGRITY_NO_RECORD},
        {"message block found elsewhere", [](writer::Bytes&) {}, m + 1, INTEGRITY_NO_RECORD},
        {"no room for a record", [](writer::Bytes&) {}, INTEGRITY_AREA_SIZE - 1,
         INTEGRITY_NO_RECORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writer::Bytes file = sealed;
        c.damage(file);
        EXPECT_EQ(check(file, c.message_offset), c.verdict);
        // Reading in odd pieces changes nothing.
        EXPECT_EQ(check(file, c.message_offset, 7), c.verdict);
    }
}

// Behind its stub the package's records cover the whole file: a change in
// the bytes in front of the area is refused like one in the package, and
// the in-memory check of the builder gives the installer's verdict.
TEST_F(PackageFile, RecordOfTheWholeFileCoversTheStub)
{
    const writer::Bytes lead = random_bytes(100, 3), package = random_bytes(20000, 4);
    writer::Bytes area = writer::integrity_area(package);
    writer::Bytes unsealed = area;
    unsealed.insert(unsealed.end(), package.begin(), package.end());
    writer::Bytes sealed = lead;
    writer::Bytes tail = writer::seal_package(~writer::package_crc(lead), lead.size(), unsealed);
    sealed.insert(sealed.end(), tail.begin(), tail.end());
    const uint32_t m = static_cast<uint32_t>(lead.size() + area.size());
    IntegrityRecord first;
    std::memcpy(&first, sealed.data() + lead.size(), sizeof first);
    EXPECT_EQ(first.version, INTEGRITY_VERSION_FILE);
    EXPECT_EQ(first.package_length, sealed.size());
    struct Case {
        const char* what;
        std::function<void(writer::Bytes&)> damage;
        IntegrityVerdict verdict;
    };
    const Case cases[] = {
        {"whole", [](writer::Bytes&) {}, INTEGRITY_HOLDS},
        {"the first lead byte", [](writer::Bytes& f) { f[0] ^= 1; }, INTEGRITY_FAILS},
        {"the last lead byte", [&](writer::Bytes& f) { f[m - 49] ^= 0x80; }, INTEGRITY_FAILS},
        {"package's last byte", [](writer::Bytes& f) { f.back() ^= 0x80; }, INTEGRITY_FAILS},
        {"a byte appended", [](writer::Bytes& f) { f.push_back(0); }, INTEGRITY_FAILS},
        {"first copy", [&](writer::Bytes& f) { f[m - 40] ^= 1; }, INTEGRITY_HOLDS},
        {"both copies' versions", [&](writer::Bytes& f) { f[m - 40] ^= 1, f[m - 16] ^= 1; },
         INTEGRITY_HOLDS},
        {"both copies' versions and a lead byte",
         [&](writer::Bytes& f) { f[m - 40] ^= 1, f[m - 16] ^= 1, f[5] ^= 1; }, INTEGRITY_FAILS},
        {"both copies' CRCs", [&](writer::Bytes& f) { f[m - 32] ^= 1, f[m - 8] ^= 1; },
         INTEGRITY_FAILS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writer::Bytes file = sealed;
        c.damage(file);
        EXPECT_EQ(check(file, m), c.verdict);
        EXPECT_EQ(check(file, m, 7), c.verdict);
        EXPECT_EQ(check_package_integrity_in_memory(file.data(), uint32_t(file.size()), m),
                  c.verdict);
    }
    // A package whose records do not hold, or that has none, is not sealed.
    writer::Bytes damaged = unsealed;
    damaged.back() ^= 1;
    EXPECT_TRUE(writer::seal_package(~writer::package_crc(lead), lead.size(), damaged) == damaged);
    EXPECT_TRUE(writer::seal_package(~writer::package_crc(lead), lead.size(), package) == package);
}

}  // namespace
}  // namespace veyrand::test
