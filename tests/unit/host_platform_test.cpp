// The DOS meaning that the host layer gives to names, attributes, listings,
// file times and files, and the permission bits the host stub keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "base/dos_names.h"
#include "platform/dos.h"
#include "support/e2e.h"
#include "support/update_fixtures.h"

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

// The host layer holds a file's writes back and writes them in larger
// pieces; every call that could see the file finds it as written: a listing,
// a read through another handle on it, a seek and a read back through its
// own, its time (which the held bytes must not change after it is set), a
// close and a rename.
TEST_F(HostPlatform, HeldWritesStandOnTheFileForEveryCallThatSeesIt)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const uint16_t piece = 32768;
    std::vector<uint8_t> bytes(7 * size_t{piece});
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    DosHandle h = create_file("OUT.DAT");
    ASSERT_GE(h, 0);
    DosHandle other = open_file("OUT.DAT", OPEN_READ);
    ASSERT_GE(other, 0);
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(write_handle(h, bytes.data() + k * piece, piece), piece);
    std::vector<uint8_t> back(piece);
    EXPECT_EQ(read_handle(other, back.data(), piece), piece);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin()));
    close_handle(other);
    ASSERT_EQ(write_handle(h, bytes.data() + 3 * piece, piece), piece);
    FindArea area{};
    ASSERT_TRUE(find_first("OUT.DAT", &area, 0));
    EXPECT_EQ(uint32_t{area.size}, 4u * piece);
    ASSERT_EQ(write_handle(h, bytes.data() + 4 * piece, piece), piece);
    EXPECT_EQ(seek_handle(h, 0, SEEK_FROM_END), 5u * piece);
    ASSERT_EQ(seek_handle(h, piece, SEEK_FROM_START), piece);
    EXPECT_EQ(read_handle(h, back.data(), piece), piece);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin() + piece));
    ASSERT_EQ(seek_handle(h, 5u * piece, SEEK_FROM_START), 5u * piece);
    ASSERT_EQ(write_handle(h, bytes.data() + 5 * piece, piece), piece);
    ASSERT_EQ(write_handle(h, bytes.data() + 6 * piece, 100), 100);
    uint16_t time = (10 << 11) | (20 << 5) | 15;
    uint16_t date = ((2020 - 1980) << 9) | (6 << 5) | 1;
    EXPECT_TRUE(set_file_time(h, time, date));
    close_handle(h);
    ASSERT_TRUE(rename_file("OUT.DAT", "PLACED.DAT"));
    std::ifstream placed("PLACED.DAT", std::ios::binary);
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(placed)),
                                 std::istreambuf_iterator<char>());
    EXPECT_EQ(written, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6 * piece + 100));
    ASSERT_TRUE(find_first("PLACED.DAT", &area, 0));
    EXPECT_EQ(uint16_t{area.time}, time);
    EXPECT_EQ(uint16_t{area.date}, date);
}

// Bytes the system refuses when the held ones go out (here past a file size
// limit, as on a full disk) fail a later write of the file, as a short write
// did before; where they go out at its close, which reports nothing, the
// file can no longer be renamed, so it is never put in place, until it is
// deleted. Run in a child process, which alone has the limit.
TEST(HostHeldWrites, RefusedBytesFailAWriteOrTheFilesRename)
{
    auto run = [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = 200000;
        struct rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0)
            _exit(10);
        std::vector<uint8_t> piece(32768, 0x5A);
        const uint16_t n = 32768;
        // 128 KiB go out at the fifth write, the next 128 KiB at the ninth,
        // which passes the limit.
        DosHandle a = create_file("A.DAT");
        for (int k = 1; k <= 8; k++)
            if (write_handle(a, piece.data(), n) != n)
                _exit(20 + k);
        if (write_handle(a, piece.data(), n) == n)
            _exit(30);
        close_handle(a);
        if (!delete_file("A.DAT"))
            _exit(31);
        // Seven writes: 128 KiB go out at the fifth, the rest at the close.
        DosHandle c = create_file("C.DAT");
        for (int k = 1; k <= 7; k++)
            if (write_handle(c, piece.data(), n) != n)
                _exit(40 + k);
        close_handle(c);
        if (rename_file("C.DAT", "D.DAT") || rename_file("C.DAT", "D.DAT"))
            _exit(50);
        if (!delete_file("C.DAT"))
            _exit(51);
        // Once that file is gone, writes are held and files renamed again.
        DosHandle e = create_file("E.DAT");
        if (write_handle(e, piece.data(), n) != n)
            _exit(60);
        close_handle(e);
        if (!rename_file("E.DAT", "F.DAT") || fs::file_size("F.DAT") != n)
            _exit(61);
        _exit(0);
    };
    Scratch scratch;
    fs::path saved = fs::current_path();
    fs::current_path(scratch.path());
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    fs::current_path(saved);
}

// Times beyond what DOS can hold are kept as the nearest it can: the first
// moment of 1980 or the last of 2107, never a year that wrapped around.
TEST_F(HostPlatform, FileTimesOutsideTheDosRangeAreClamped)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const uint16_t FIRST_DATE = (1 << 5) | 1;
    const uint16_t LAST_TIME = (23 << 11) | (59 << 5) | 29;
    const uint16_t LAST_DATE = (127 << 9) | (12 << 5) | 31;
    struct Row {
        time_t when;
        uint16_t time, date;
    } rows[] = {
        {0, 0, FIRST_DATE},          // 1970-01-01
        {315532799, 0, FIRST_DATE},  // 1979-12-31 23:59:59
        {315532800, 0, FIRST_DATE},  // 1980-01-01 00:00:00
        {315532800 + 86400 * 45 + 3661, (1 << 11) | (1 << 5) | 0, (2 << 5) | 15},
        {4354819199, LAST_TIME, LAST_DATE},    // 2107-12-31 23:59:59
        {4354819200, LAST_TIME, LAST_DATE},    // 2108-01-01 00:00:00
        {253402300799, LAST_TIME, LAST_DATE},  // 9999-12-31 23:59:59
    };
    for (const Row& row : rows) {
        close_handle(create_file("T.DAT"));
        struct timespec times[2] = {{row.when, 0}, {row.when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "T.DAT", times, 0), 0);
        FindArea area{};
        ASSERT_TRUE(find_first("T.DAT", &area, 0));
        EXPECT_EQ(uint16_t{area.time}, row.time) << row.when;
        EXPECT_EQ(uint16_t{area.date}, row.date) << row.when;
    }
}

// The first byte of the file a DOS name means, or 0 when it names none.
char first_byte(const char* name)
{
    DosHandle h = open_file(name, OPEN_READ);
    if (h == NO_HANDLE)
        return 0;
    char byte = 0;
    read_handle(h, &byte, 1);
    close_handle(h);
    return byte;
}

// A name spelled in another case finds what the directory holds now, after
// the layer's own creations, renames, deletions and directory changes and
// after anyone else's, in directories enough to be dropped and read again.
TEST_F(HostPlatform, FoldedNamesFollowEveryChangeOfTheirDirectory)
{
    write_tree(".", {{"Beta.TXT", "upper"}, {"bETA.txt", "lower"}});
    EXPECT_EQ(first_byte("BETA.TXT"), 'u');  // 'B' comes before 'b'
    EXPECT_TRUE(delete_file("beta.txt"));
    EXPECT_FALSE(fs::exists("Beta.TXT"));
    EXPECT_EQ(first_byte("BETA.TXT"), 'l');
    EXPECT_TRUE(rename_file("BETA.TXT", "Gamma.Txt"));
    EXPECT_EQ(first_byte("BETA.TXT"), 0);
    EXPECT_EQ(first_byte("GAMMA.TXT"), 'l');
    EXPECT_TRUE(make_directory("Sub"));
    EXPECT_TRUE(rename_file("GAMMA.TXT", "SUB\\Moved.txt"));
    EXPECT_EQ(first_byte("gamma.txt"), 0);
    EXPECT_EQ(first_byte("sub\\MOVED.TXT"), 'l');
    EXPECT_TRUE(delete_file("SUB\\MOVED.TXT"));
    EXPECT_TRUE(remove_directory("SUB"));
    EXPECT_TRUE(make_directory("SUB"));
    EXPECT_EQ(first_byte("Sub\\Moved.Txt"), 0);

    write_tree(".", {{"Delta.txt", "outside"}});
    EXPECT_EQ(first_byte("DELTA.TXT"), 'o');
    fs::remove("Delta.txt");
    EXPECT_EQ(first_byte("DELTA.TXT"), 0);
    // A created name that another case already holds reuses that entry.
    write_tree(".", {{"Epsilon.dat", "x"}});
    EXPECT_EQ(first_byte("EPSILON.DAT"), 'x');
    DosHandle h = create_file("EPSILON.DAT");
    EXPECT_EQ(write_handle(h, "y", 1), 1);
    close_handle(h);
    EXPECT_FALSE(fs::exists("EPSILON.DAT") && !fs::equivalent("EPSILON.DAT", "Epsilon.dat"));
    EXPECT_EQ(first_byte("epsilon.dat"), 'y');

    for (int round = 0; round < 2; round++) {
        for (int d = 0; d < 12; d++) {
            std::string dir = "Dir" + std::to_string(d);
            if (round == 0)
                write_tree(".", {{dir + "/File.Txt", std::string(1, (char)('a' + d))}});
            std::string name = "DIR" + std::to_string(d) + "\\FILE.TXT";
            EXPECT_EQ(first_byte(name.c_str()), 'a' + d) << name;
        }
    }
}

// Moving a file from under its name frees the name for the run, though the
// directory holds it in another case too; a name the run has not emptied
// stays taken by any entry of it, as on DOS.
TEST_F(HostPlatform, RenameTakesANameTheRunEmptied)
{
    write_tree(".", {{"README.md", "old"}, {"readme.md", "notes"}, {"NEW.TXT", "new"}});
    EXPECT_FALSE(rename_file("NEW.TXT", "Readme.md"));
    EXPECT_TRUE(rename_file("README.md", "ASIDE.OLD"));
    EXPECT_TRUE(rename_file("NEW.TXT", "README.md"));
    EXPECT_EQ(read_tree("."),
              (Tree{{"ASIDE.OLD", "old"}, {"README.md", "new"}, {"readme.md", "notes"}}));
    EXPECT_FALSE(rename_file("ASIDE.OLD", "README.md"));
}

std::string folded(std::string name)
{
    for (char& c : name)
        c = fold_dos_char(c);
    return name;
}

// The modes of the files in dir, by the folded DOS name of each.
std::map<std::string, mode_t> modes_in(const fs::path& dir)
{
    std::map<std::string, mode_t> modes;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat st;
        stat(entry.path().c_str(), &st);
        modes[folded(entry.path().filename().string())] = st.st_mode & 07777;
    }
    return modes;
}

// A real update of a tree of programs by the real stub: a rebuilt or
// replaced file keeps the permission bits of the file it replaces, whatever
// its name's letter case and whether a backup is kept (the backup keeps
// them too); a read-only one comes out writable, as a new file on DOS has
// normal attributes; a new file gets the umask's default.
TEST(HostStubModes, ReplacedFilesKeepTheirModeAndNewFilesTakeTheUmask)
{
    struct Row {
        const char* host_name;
        const char* dos_name;
        mode_t before;
        const char* backup;
        mode_t after;
    } rows[] = {
        {"tool", "TOOL", 0755, "", 0755},
        {"Script.sh", "script.sh", 0750, "", 0750},
        {"RUN.EXE", "RUN.EXE", 0700, "RUN.BAK", 0700},
        {"data.txt", "DATA.TXT", 0640, "", 0640},
        {"locked.exe", "LOCKED.EXE", 0555, "", 0755},
    };
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        Scratch scratch;
        fs::path app = scratch / "app";
        writer::PackageDefinition package;
        for (const Row& row : rows) {
            write_tree(app, {{row.host_name, "old " + std::string(row.host_name)}});
            ASSERT_EQ(chmod((app / row.host_name).c_str(), row.before), 0);
            Update u;
            u.target = row.dos_name;
            u.backup = row.backup;
            u.old_file = "old " + std::string(row.host_name);
            u.new_file = "new " + std::string(row.host_name);
            u.delta = cat({insert(u.new_file), END});
            package.entries.push_back(entry_of(u));
        }
        write_tree(app, {{"replaced.sh", "wrong version"}});
        ASSERT_EQ(chmod((app / "replaced.sh").c_str(), 0751), 0);
        package.entries.push_back(add_entry("REPLACED.SH", "added"));
        package.entries.push_back(add_entry("NEW.SH", "added"));
        fs::path installer = make_installer(package, scratch / "INSTALL");

        mode_t saved = umask(mask);
        RunResult run = run_program(installer, app);
        umask(saved);
        ASSERT_EQ(run.status, 0) << visible(run.err);

        std::map<std::string, mode_t> modes = modes_in(app);
        for (const Row& row : rows) {
            EXPECT_EQ(modes[folded(row.dos_name)], row.after) << row.host_name << " umask " << mask;
            if (*row.backup != 0) {
                EXPECT_EQ(modes[row.backup], row.before) << row.backup;
            }
        }
        EXPECT_EQ(modes["REPLACED.SH"], 0751u);
        EXPECT_EQ(modes["NEW.SH"], 0666 & ~mask) << "umask " << mask;
        EXPECT_EQ(read_tree(app)["NEW.SH"], "added");
    }
}

}  // namespace
}  // namespace veyrand::test
