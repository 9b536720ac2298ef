// The password typed at the keyboard on MS-DOS: read without echo (nothing
// of it reaches standard output or standard error), backspace takes back a
// character, an extended key is passed over, so is Ctrl-C, which the run
// ignores, and CR ends the line.
#include <gtest/gtest.h>

#include "dosbox_harness.h"

namespace veyrand::test {
namespace {

const std::string BACKSPACE = "\b";
// An extended key arrives as a zero byte and then its scan code. The count constructor keeps that
// zero, where a plain literal would end at it. The 0x48 is also the letter H, so a reader that
// dropped only the zero would put an H into the password.
const std::string UP_ARROW = std::string(1, '\0') + "\x48";
const std::string CTRL_C = "\x03";
const std::string BAD_PASSWORD = "\r\n\r\nInvalid Password ... Aborting Update ...\r\n";

struct KeyboardCase {
    const char* name;
    std::string keys;
    bool accepted;
};

TEST(DosKeyboard, PasswordTypedWithoutEcho)
{
    // In the second case "sex" loses its x to the backspace, c makes it "sec", the arrow adds
    // nothing and "ret" completes "secret".
    const KeyboardCase cases[] = {
        {"typed as stored", "secret\r", true},
        {"corrected with backspace, arrow key between",
         "sex" + BACKSPACE + "c" + UP_ARROW + "ret\r", true},
        {"backspace on an empty line", BACKSPACE + "secret\r", true},
        {"Ctrl-C before and within the line, ignored", CTRL_C + "sec" + CTRL_C + "ret\r", true},
        {"a character short", "secre\r", false},
        {"other letter case", "Secret\r", false},
    };
    // The one entry deletes the only file, so the tree afterwards shows whether the password was
    // taken: empty if it was, unchanged if not.
    writer::PackageDefinition definition;
    definition.flags = PKG_ASK_PASSWORD;
    definition.password = "secret";
    writer::PackageEntry e;
    e.record = writer::make_record(ENTRY_DELETE, "GONE.DAT", "", "");
    definition.entries = {e};
    const Tree before = {{"GONE.DAT", "to be deleted"}};
    writer::Bytes package = build_package(definition);

    std::vector<DosBatch> batches(1);
    DosBatch& batch = batches[0];
    for (const KeyboardCase& c : cases) {
        DosRun run;
        run.before = before;
        run.keys = c.keys;
        // The screen is compared apart from the two output streams, so an echo that reached
        // neither of them would still be found.
        run.capture_screen = true;
        writer::write_installer(dos_stub(), package, batch.installer_path(batch.add(run)));
    }
    run_batches(batches);

    // Each case added one run to the single batch, in order, so a case's index is also its run's.
    for (size_t i = 0; i < std::size(cases); i++) {
        const KeyboardCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const DosResult& result = batch.result(i);
        if (c.accepted) {
            EXPECT_EQ(visible(result.run.err),
                      visible(opening() + "\r\nDeleting  GONE.DAT \xF0\xF0\xF0>> Successful!" +
                              summary(0, 0, 0, 1, 0, 0) + "\r\n\r\n"));
            EXPECT_EQ(result.run.status, 0);
            EXPECT_EQ(result.after, Tree{});
        } else {
            EXPECT_EQ(visible(result.run.err), visible(title_lines() + "\r\n" + BAD_PASSWORD));
            EXPECT_EQ(result.run.status, 3);
            EXPECT_EQ(result.after, before);
        }
        EXPECT_EQ(result.run.out, "");
        EXPECT_EQ(result.screen, "") << "the typed line was shown";
    }
}

}  // namespace
}  // namespace veyrand::test
