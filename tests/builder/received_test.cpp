// What list, check and try say of a received installer whose names our
// builder would never write: names that would act on the reader's terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        PackageDefinition p;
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

}  // namespace
}  // namespace veyrand::test
