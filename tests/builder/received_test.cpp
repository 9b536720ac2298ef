// What list, check and try say of a received installer whose names our
// builder would never write: names that would act on the reader's terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "builder_fixtures.h"
#include "support/e2e.h"
#include "support/update_fixtures.h"

namespace veyrand::test {
namespace {

const fs::path PACK = VEYRAND_PACK;

class ReceivedTest : public ::testing::Test {
protected:
    RunResult pack(const std::vector<std::string>& args)
    {
        return run_program(PACK, scratch.path(), "", args);
    }

    Scratch scratch;
};

bool holds_control_byte(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return true;
    return false;
}

// Names that hold control characters are printed in quotes with escapes,
// wherever list, check and try print a name; every other name as it is.
TEST_F(ReceivedTest, NamesWithControlCharactersReachNoTerminalRaw)
{
    struct Case {
        const char* name;  // a host package's name
        const char* shown;
    };
    const Case cases[] = {
        {"x\x1B[2J\x1B[31mRED.txt", "\"x\\x1B[2J\\x1B[31mRED.txt\""},
        {"two\nlines.txt", "\"two\\nlines.txt\""},
        {"bell\x07.txt", "\"bell\\x07.txt\""},
        {"c1\xC2\x9B"
         "31m.txt",
         "\"c1\\xC2\\x9B31m.txt\""},
        {"half\xE2\x82.txt", "\"half\\xE2\\x82.txt\""},
        {"\"quoted\".txt", "\"\\\"quoted\\\".txt\""},
        {"DIR\\\x1B.TXT", "\"DIR\\\\\\x1B.TXT\""},
        {"\u00FCn\u00EFc\u00F6d\u00E9.txt", "\u00FCn\u00EFc\u00F6d\u00E9.txt"},
    };
    fs::create_directory(scratch / "app");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        writer::PackageDefinition p;
        p.entries = {add_entry(c.name, "added\n")};
        make_installer(p, scratch / "SETUP");
        RunResult listed = pack({"list", "SETUP"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.out.find(std::string("1. add ") + c.shown + "\n"), std::string::npos)
            << visible(listed.out);
        RunResult checked = pack({"check", "SETUP", "app"});
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_EQ(checked.out, CHECK_OPENING + "missing\tadd\t" + c.shown + "\n");
        for (const std::string& printed : {listed.out, checked.out})
            EXPECT_FALSE(holds_control_byte(printed)) << visible(printed);
    }
}

// A rehearsal names each difference of the result by its name escaped, as
// the build names a name it refuses.
TEST_F(ReceivedTest, TryAndBuildPrintNamesEscaped)
{
    const std::string name = "x\x1B[2J\x1B[31mRED.txt";
    write_tree(scratch / "old", {{"A.TXT", "old\n"}});
    write_tree(scratch / "new", {{"A.TXT", "new\n"}});
    ASSERT_EQ(pack({"build", "old", "new", "-o", "SETUP", "--no-progress"}).status, 0);
    write_tree(scratch / "app", {{"A.TXT", "old\n"}, {name, "the user's\n"}});
    RunResult tried = pack({"try", "SETUP", "app", "new"});
    EXPECT_EQ(tried.status, 1) << tried.err;
    EXPECT_NE(tried.out.find("  \"x\\x1B[2J\\x1B[31mRED.txt\": not in the new version (a file)\n"),
              std::string::npos)
        << visible(tried.out);
    EXPECT_EQ(tried.out.find('\x1B'), std::string::npos) << visible(tried.out);

    write_tree(scratch / "new", {{name, "new\n"}, {"two\nlines.txt", "new\n"}});
    RunResult built = pack({"build", "old", "new", "-o", "SETUP2", "--no-progress"});
    EXPECT_EQ(built.status, 2);
    EXPECT_NE(built.err.find("error: \"x\\x1B[2J\\x1B[31mRED.txt\": holds a control character\n"),
              std::string::npos)
        << visible(built.err);
    EXPECT_NE(built.err.find("error: \"two\\nlines.txt\": holds a control character\n"),
              std::string::npos)
        << visible(built.err);
    EXPECT_FALSE(holds_control_byte(built.err)) << visible(built.err);
}

// A package whose names reach outside the directory its installer runs in
// (the format allows it; this builder never writes one) is told first by
// list and check, entry by entry; check ends with status 3 unless asked to
// accept them, and try runs no such host installer unasked.
TEST_F(ReceivedTest, EntriesThatReachOutsideTheDirectoryAreToldFirst)
{
    struct Case {
        uint8_t type;
        const char* name;
        const char* told;  // nullptr: within the directory
    };
    const Case cases[] = {
        {ENTRY_DELETE, "..\\AUTOEXEC.BAT",
         "delete ..\\AUTOEXEC.BAT: its \"..\" climbs above the directory"},
        {ENTRY_DELETE, "SUB\\..\\IN.TXT", nullptr},
        {ENTRY_DELETE, "SUB\\..\\..\\X.TXT",
         "delete SUB\\..\\..\\X.TXT: its \"..\" climbs above the directory"},
        {ENTRY_DELETE, "...\\X.TXT", "delete ...\\X.TXT: its \"..\" climbs above the directory"},
        {ENTRY_DELETE, "A..B.TXT", nullptr},
        {ENTRY_REMOVE_DIR, "\\DOS", "remove-dir \\DOS: it begins at the root of the drive"},
        {ENTRY_DELETE, "/etc/passwd", "delete /etc/passwd: it begins at the root of the drive"},
        {ENTRY_DELETE, "c:AUTOEXEC.BAT", "delete c:AUTOEXEC.BAT: it names the drive c:"},
        {ENTRY_ADD, "..\\x\x1B[2J.TXT",
         "add \"..\\\\x\\x1B[2J.TXT\": its \"..\" climbs above the directory"},
    };
    writer::PackageDefinition p;
    std::string warning;
    size_t outside = 0;
    for (const Case& c : cases) {
        size_t number = p.entries.size() + 1;
        p.entries.push_back(c.type == ENTRY_ADD ? add_entry(c.name, "x")
                                                : plain_entry(c.type, c.name));
        if (c.told) {
            warning += "  entry " + std::to_string(number) + ", " + c.told + "\n";
            outside++;
        }
    }
    // An update whose backup name climbs out.
    Update backed_up;
    backed_up.target = "A.TXT";
    backed_up.backup = "..\\A.BAK";
    backed_up.old_file = "old";
    backed_up.new_file = "new";
    p.entries.push_back(entry_of(backed_up));
    p.flags = PKG_DELETE_BACKUPS;
    warning += "  entry " + std::to_string(p.entries.size()) +
               ", update the backup ..\\A.BAK: its \"..\" climbs above the directory\n";
    outside++;
    warning = "WARNING: " + std::to_string(outside) +
              " entries reach outside the directory the installer is run in:\n" + warning +
              "veyrand-pack never writes such names: this installer was made or changed "
              "elsewhere.\n";
    make_installer(p, scratch / "SETUP");
    write_tree(scratch / "app", {{"A.TXT", "old"}});

    RunResult listed = pack({"list", "SETUP"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.substr(0, warning.size()), warning) << visible(listed.out);
    EXPECT_NE(listed.out.find("1. delete ..\\AUTOEXEC.BAT (outside the directory)\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("2. delete SUB\\..\\IN.TXT\n"), std::string::npos) << listed.out;
    RunResult json = pack({"list", "SETUP", "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["outside_entries"].size(), outside);

    RunResult checked = pack({"check", "SETUP", "app"});
    EXPECT_EQ(checked.status, 3) << checked.err;
    EXPECT_EQ(checked.out.substr(0, warning.size()), warning) << visible(checked.out);
    EXPECT_EQ(pack({"check", "SETUP", "app", "-q"}).status, 3);
    RunResult accepted = pack({"check", "SETUP", "app", "--accept-outside"});
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_EQ(accepted.out.substr(0, warning.size()), warning);

    // On this machine a host installer would reach past the scratch copy.
    RunResult tried = pack({"try", "SETUP", "app"});
    EXPECT_EQ(tried.status, 2);
    EXPECT_EQ(tried.out, "");
    EXPECT_NE(tried.err.find("error: SETUP is a host installer: on this machine it would change "
                             "files outside its scratch copy, and nothing was run "
                             "(--accept-outside runs it all the same)\n" +
                             warning),
              std::string::npos)
        << tried.err;
    EXPECT_EQ(read_tree(scratch / "app"), (Tree{{"A.TXT", "old"}}));

    // A package of names that stay within is told nothing of the kind.
    writer::PackageDefinition within;
    within.entries = {plain_entry(ENTRY_DELETE, "SUB\\..\\IN.TXT")};
    make_installer(within, scratch / "SETUP");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list", "SETUP"},
          std::vector<std::string>{"check", "SETUP", "app"}}) {
        RunResult r = pack(command);
        EXPECT_EQ(r.status, 0) << command[0];
        EXPECT_EQ(r.out.find("outside"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace veyrand::test
