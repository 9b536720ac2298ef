// The DOS meaning that the host layer gives to names, attributes, listings
// and files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/dos.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

class HostPlatform : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = fs::current_path();
        fs::current_path(scratch_.path());
    }
    void TearDown() override { fs::current_path(saved_); }

    std::vector<std::string> list(const char* pattern, uint8_t attributes)
    {
        std::vector<std::string> names;
        FindArea area{};
        for (bool found = find_first(pattern, &area, attributes); found; found = find_next(&area))
            names.push_back(area.name);
        return names;
    }

    Scratch scratch_;
    fs::path saved_;
};

TEST_F(HostPlatform, NamesIgnoreCaseAndPreferExactMatch)
{
    write_tree(".", {{"Data.TXT", "folded"}, {"SUB/inner.dat", "inner"}});
    DosHandle h = open_file("DATA.txt", OPEN_READ);
    ASSERT_GE(h, 0);
    char byte = 0;
    EXPECT_EQ(read_handle(h, &byte, 1), 1);
    EXPECT_EQ(byte, 'f');
    close_handle(h);
    write_tree(".", {{"data.txt", "exact"}});
    h = open_file("data.txt", OPEN_READ);
    EXPECT_EQ(read_handle(h, &byte, 1), 1);
    EXPECT_EQ(byte, 'e');
    close_handle(h);
    EXPECT_GE(open_file("sub\\INNER.DAT", OPEN_READ), 0);
    EXPECT_GE(open_file("sub/inner.dat", OPEN_READ), 0);
    EXPECT_EQ(open_file("C:\\DATA.TXT", OPEN_READ), NO_HANDLE);
    EXPECT_FALSE(make_directory("C:NEW"));
    // A new entry keeps the caller's spelling; an existing one is reused.
    close_handle(create_file("NewFile.Dat"));
    EXPECT_TRUE(fs::exists("NewFile.Dat"));
    close_handle(create_file("NEWFILE.DAT"));
    EXPECT_FALSE(fs::exists(scratch_.path() / "NEWFILE.DAT") &&
                 fs::equivalent("NEWFILE.DAT", "NewFile.Dat") == false);
}

TEST_F(HostPlatform, ReadOnlyIsEnforcedForEveryUser)
{
    write_tree(".", {{"RO.DAT", "keep"}});
    set_read_only("RO.DAT", true);
    EXPECT_EQ(open_file("RO.DAT", OPEN_READ_WRITE), NO_HANDLE);
    EXPECT_EQ(create_file("RO.DAT"), NO_HANDLE);
    DosHandle h = open_file("RO.DAT", OPEN_READ);
    EXPECT_GE(h, 0);
    close_handle(h);
    FindArea area{};
    ASSERT_TRUE(find_first("RO.DAT", &area, 0));
    EXPECT_EQ(area.attribute, ATTR_READ_ONLY | ATTR_ARCHIVE);
    EXPECT_EQ(uint32_t{area.size}, 4u);
    // delete_file clears the attribute first.
    EXPECT_TRUE(delete_file("ro.dat"));
    EXPECT_FALSE(fs::exists("RO.DAT"));
}

TEST_F(HostPlatform, ListingsInByteOrderWithoutHiddenOrLongNames)
{
    write_tree(".", {{"b.txt", ""},
                     {"A.TXT", ""},
                     {".hidden", ""},
                     {"DIR/", ""},
                     {"longer-than-12.txt", ""},
                     {"x.c", ""}});
    EXPECT_EQ(list("*.*", 0), (std::vector<std::string>{"A.TXT", "b.txt", "x.c"}));
    EXPECT_EQ(list("*.*", ATTR_DIRECTORY),
              (std::vector<std::string>{".", "..", "A.TXT", "DIR", "b.txt", "x.c"}));
    EXPECT_EQ(list("*.TXT", 0), (std::vector<std::string>{"A.TXT", "b.txt"}));
    EXPECT_EQ(list("?.C", 0), (std::vector<std::string>{"x.c"}));
    // Without wildcards the one entry is found whatever its length.
    EXPECT_EQ(list("longer-than-12.txt", 0).size(), 1u);
    EXPECT_TRUE(list(".hidden", 0).empty());
    EXPECT_TRUE(list("DIR", 0).empty());
    EXPECT_EQ(list("DIR", ATTR_DIRECTORY), (std::vector<std::string>{"DIR"}));
}

TEST_F(HostPlatform, SearchesNest)
{
    write_tree(".", {{"ONE/", ""}, {"TWO/", ""}, {"ONE/A", ""}, {"ONE/B", ""}});
    FindArea outer{}, inner{};
    std::vector<std::string> seen;
    for (bool f = find_first("*.*", &outer, ATTR_DIRECTORY); f; f = find_next(&outer)) {
        seen.push_back(outer.name);
        if (std::string(outer.name) == "ONE")
            for (bool g = find_first("ONE\\*.*", &inner, 0); g; g = find_next(&inner))
                seen.push_back(std::string("ONE\\") + inner.name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "ONE", "ONE\\A", "ONE\\B", "TWO"}));
}

TEST_F(HostPlatform, UniqueFilesNeverReuseANameAndRenameNeverReplaces)
{
    char first[TEMP_PATH_SIZE] = ".\\";
    char second[TEMP_PATH_SIZE] = ".\\";
    DosHandle a = create_unique_file(first);
    DosHandle b = create_unique_file(second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(std::string(first).size(), 10u);
    for (const char* p = first + 2; *p; p++)
        EXPECT_TRUE(isxdigit(*p) && !islower(*p)) << first;
    EXPECT_EQ(write_handle(a, "abc", 3), 3);
    close_handle(a);
    close_handle(b);
    EXPECT_FALSE(rename_file(first, second));
    EXPECT_EQ(fs::file_size(first + 2), 3u);
    EXPECT_TRUE(delete_file(second));
    EXPECT_TRUE(rename_file(first, second));
    EXPECT_FALSE(delete_file("."));
    EXPECT_TRUE(make_directory("D"));
    EXPECT_FALSE(make_directory("d"));
    EXPECT_FALSE(delete_file("D"));
    EXPECT_TRUE(remove_directory("d"));
}

TEST_F(HostPlatform, FileTimeIsLocalDosTime)
{
    setenv("TZ", "UTC", 1);
    tzset();
    DosHandle h = create_file("T.DAT");
    // 2024-02-29 13:45:58
    uint16_t time = (13 << 11) | (45 << 5) | (58 / 2);
    uint16_t date = ((2024 - 1980) << 9) | (2 << 5) | 29;
    EXPECT_TRUE(set_file_time(h, time, date));
    close_handle(h);
    FindArea area{};
    ASSERT_TRUE(find_first("T.DAT", &area, 0));
    EXPECT_EQ(uint16_t{area.time}, time);
    EXPECT_EQ(uint16_t{area.date}, date);
}

}  // namespace
}  // namespace veyrand::test
