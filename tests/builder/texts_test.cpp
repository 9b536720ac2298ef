// The publisher's title and texts: the German sample manifest's installer
// prints them byte for byte, the default title names the system its stub
// runs on (the MS-DOS stub's message block the standard one unchanged), and
// a text the installer could not print or hold stops the build.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "inspect/list.h"
#include "support/e2e.h"
#include "writer/package_writer.h"

namespace veyrand::test {
namespace {

// Builds installers from the sample trees and manifest with the packer program and checks the
// texts that end up in them. A text is judged by running the built installer in a copy of the old
// tree, by reading the message table back out of the package, or, for warnings and refusals, by
// searching the packer's error output. Each build runs through pack inside a Scratch directory, so
// bare names such as SETUP or texts.toml resolve there. Expected texts are compared as code page
// 437 bytes, either converted from UTF-8 by in_cp437 or spelled as hex escapes.
const fs::path PACK = VEYRAND_PACK;
const fs::path SAMPLES = VEYRAND_SAMPLES;

// The sample's characters outside ASCII as code page 437 writes them, by
// this test's own table.
std::string in_cp437(std::string text)
{
    // Covers just the four characters the expected texts here use. Another character outside ASCII
    // would stay in UTF-8 and make the comparison fail, so a new one needs its row first.
    const std::pair<const char*, const char*> table[] = {
        {"ü", "\x81"}, {"ö", "\x94"}, {"ß", "\xE1"}, {"≡", "\xF0"}};
    // Each search restarts at the beginning, yet the loop ends: no code page 437 byte put in can
    // form one of the UTF-8 sequences again, so every replacement leaves one fewer. "für" goes
    // from the four bytes 66 C3 BC 72 to the three bytes 66 81 72.
    for (const auto& [utf8, cp437] : table)
        for (size_t at = text.find(utf8); at != std::string::npos; at = text.find(utf8))
            text.replace(at, std::strlen(utf8), cp437);
    return text;
}

// What the sample's installer prints on a copy of hello 1.0.
const std::string GERMAN_CONSOLE = in_cp437("\r\n"
                                            "Hallo 1.1 - Aktualisierung für Hallo 1.0\r\n"
                                            "Bitte schließen Sie Hallo, bevor Sie fortfahren.\r\n"
                                            "Hallo auf Version 1.1 bringen?  \r\n"
                                            "\r\n"
                                            "Prüfe      HELLO.BIN ≡≡≡>> Geprüft!\r\n"
                                            "Prüfe      DATA\\WORDS.DAT ≡≡≡>> Geprüft!\r\n"
                                            "Prüfe      README.TXT ≡≡≡>> Geprüft!\r\n"
                                            "\r\n"
                                            "Lösche     LEGACY\\OLDHELP.TXT ≡≡≡>> Erfolgreich!\r\n"
                                            "Lösche     NOTES.TXT ≡≡≡>> Erfolgreich!\r\n"
                                            "Lösche Verzeichnis LEGACY ≡≡≡>> Erfolgreich!\r\n"
                                            "Lege Verzeichnis an DOCS ≡≡≡>> Erfolgreich!\r\n"
                                            "Prüfe      HELLO.BIN \r\n"
                                            "Erneuere   HELLO.BIN ≡≡≡>> Erfolgreich!\r\n"
                                            "Prüfe      DATA\\WORDS.DAT \r\n"
                                            "Erneuere   DATA\\WORDS.DAT ≡≡≡>> Erfolgreich!\r\n"
                                            "Prüfe      DOCS\\GUIDE.TXT \r\n"
                                            "Füge hinzu DOCS\\GUIDE.TXT ≡≡≡>> Erfolgreich!\r\n"
                                            "Prüfe      README.TXT \r\n"
                                            "Erneuere   README.TXT ≡≡≡>> Erfolgreich!\r\n"
                                            "Prüfe      CHANGES.TXT \r\n"
                                            "Füge hinzu CHANGES.TXT ≡≡≡>> Erfolgreich!\r\n"
                                            "\r\n"
                                            "\r\n"
                                            "Aktualisierung abgeschlossen!\r\n"
                                            "\r\n"
                                            "Verzeichnisse angelegt 00001\r\n"
                                            "Verzeichnisse gelöscht 00001\r\n"
                                            "Dateien hinzugefügt ...00002\r\n"
                                            "Dateien gelöscht ......00002\r\n"
                                            "Dateien erneuert ......00003\r\n"
                                            "Dateien schon aktuell .00000\r\n"
                                            "\r\n");

// Takes args by value because it changes them: callers give what follows the build command, so
// {"-o", "SETUP"} runs as build -o SETUP --no-progress.
RunResult pack(const Scratch& scratch, std::vector<std::string> args)
{
    args.insert(args.begin(), "build");
    args.push_back("--no-progress");
    return run_program(PACK, scratch.path(), "", args);
}

// No trees are given on the command line, so the manifest has to supply them as well as the texts.
TEST(PublisherTexts, TheGermanSampleShowsItsTitleAndTextsOnTheHost)
{
    Scratch scratch;
    RunResult made = pack(scratch,
                          {"--manifest", (SAMPLES / "hello-de.toml").string(), "-o", "SETUP"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The installer changes the directory it runs in, so it gets a copy and the shared sample
    // stays intact for the other tests.
    fs::copy(SAMPLES / "hello-1.0", scratch / "app", fs::copy_options::recursive);
    RunResult run = run_program(scratch / "SETUP", scratch / "app");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.err), visible(GERMAN_CONSOLE));
    // Checks the files apart from what the console claims: a file reported as deleted but still
    // present fails here.
    EXPECT_EQ(read_tree(scratch / "app"), read_tree(SAMPLES / "hello-1.1"));
}

TEST(PublisherTexts, TheDefaultTitleNamesTheSystemOfItsStub)
{
    Scratch scratch;
    std::string old_dir = (SAMPLES / "hello-1.0").string(),
                new_dir = (SAMPLES / "hello-1.1").string();
    // The stub's name doubles as the output name, giving the packages host and dos. Both come from
    // the same trees, so their messages can differ only through the stub.
    for (const char* stub : {"host", "dos"})
        ASSERT_EQ(pack(scratch, {old_dir, new_dir, "-o", stub, "--stub", stub}).status, 0);
    inspect::PackageView host = inspect::read_package(scratch / "host"),
                         dos = inspect::read_package(scratch / "dos");
    std::array<std::string, MESSAGE_COUNT> standard = writer::standard_messages();
    EXPECT_EQ(dos.messages, standard);
    // The title is held as two messages. The host package keeps the standard first part and
    // differs in the second, which names the platform.
    EXPECT_EQ(host.messages[MSG_TITLE], standard[MSG_TITLE]);
    EXPECT_EQ(host.messages[MSG_TITLE_PLATFORM], " (Linux version)");

    // --title replaces the whole line, on either stub, over the manifest's.
    ASSERT_EQ(pack(scratch, {"--manifest", (SAMPLES / "hello-de.toml").string(), "-o", "titled",
                             "--stub", "dos", "--title", "Grüße"})
                  .status,
              0);
    inspect::PackageView titled = inspect::read_package(scratch / "titled");
    // The literal is split before the last letter because a hex escape takes in every hex digit
    // after it: "\xE1e" would be read as one escape, not as ß followed by e.
    EXPECT_EQ(titled.messages[MSG_TITLE], "\r\nGr\x81\xE1"
                                          "e");
    // Must be empty, or the platform's words would still stand beside the publisher's own title.
    EXPECT_EQ(titled.messages[MSG_TITLE_PLATFORM], "");
    // Shows that --title overrides the title alone: the manifest's other texts still apply.
    EXPECT_EQ(titled.messages[MSG_SUCCESSFUL], "\xF0\xF0\xF0>> Erfolgreich!");
}

// Every text reworded, the rollback's line among them, builds in silence,
// and the rollback shows its line in the publisher's words; a table that
// rewords only some texts names the ones it leaves in English, once.
TEST(PublisherTexts, TheRollbackLineRewordsAndAHalfTranslatedTableIsNamed)
{
    Scratch scratch;
    RunResult made = pack(scratch, {"--manifest", (SAMPLES / "hello-de.toml").string(), "-o",
                                    "SETUP", "--rollback", "BACK"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err.find("warning"), std::string::npos) << made.err;
    fs::copy(SAMPLES / "hello-1.0", scratch / "app", fs::copy_options::recursive);
    // The update has to succeed first, since the rollback is then run on the updated tree.
    ASSERT_EQ(run_program(scratch / "SETUP", scratch / "app").status, 0);
    RunResult back = run_program(scratch / "BACK", scratch / "app");
    EXPECT_EQ(back.status, 0) << visible(back.err);
    // Searched as one string, so the rollback's line must come directly under the title.
    EXPECT_NE(back.err.find(in_cp437("Hallo 1.1 - Aktualisierung für Hallo 1.0\r\n"
                                     "Rücknahme der Aktualisierung SETUP\r\n")),
              std::string::npos)
        << visible(back.err);

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the packer reads it.
    std::ofstream(scratch / "half.toml") << "[messages]\nverifying = \"Prüfe \"\n"
                                            "successful = \"Erfolgreich!\"\n";
    RunResult half = pack(scratch,
                          {(SAMPLES / "hello-1.0").string(), (SAMPLES / "hello-1.1").string(), "-o",
                           "HALF", "--manifest", "half.toml", "--rollback", "HALFBACK"});
    ASSERT_EQ(half.status, 0) << half.err;
    // The list follows the order of the messages: verifying, which comes after bad_password, is
    // skipped because half.toml rewords it.
    const std::string left = "warning: messages: these texts are not reworded and stay in "
                             "English: bad_password, verified, up_to_date, invalid_file, ";
    EXPECT_NE(half.err.find(left), std::string::npos) << half.err;
    // Equal first and last positions mean one occurrence. They would also be equal if the text
    // were absent, which the check before this one rules out.
    EXPECT_EQ(half.err.find(left), half.err.rfind(left)) << half.err;
    // half.toml leaves the spinner frames alone too, but they must not be listed as untranslated.
    EXPECT_EQ(half.err.find("spin_1"), std::string::npos) << half.err;
    EXPECT_NE(half.err.find("warning: messages: rollback_title is not reworded, so "
                            "the rollback's line under the title stays in English: \"Rollback "
                            "of the update\""),
              std::string::npos)
        << half.err;
}

// One build that must fail. Each case puts its bad text either in options or in manifest, so the
// refusal has a single cause.
struct RefusedText {
    const char* name;
    std::vector<std::string> options;  // after OLD NEW
    std::string manifest;              // written beside the trees; empty: none
    std::string error;                 // a piece of the error
};

TEST(PublisherTexts, TextsTheInstallerCannotPrintOrHoldAreRefused)
{
    // The inputs sit close to their limits: 67 characters are one more than the description's 66,
    // and a 900-character title is below 1024 by itself, so it is refused only together with the
    // other texts. "\\t" reaches the manifest as a backslash and a t, which TOML decodes to
    // U+0009. The lone byte E9 opens a UTF-8 sequence that never continues.
    std::vector<RefusedText> cases = {
        {"a character code page 437 lacks", {"--title", "Preis: 5 €"}, "", "'€' (U+20AC)"},
        {"a control character", {}, "[messages]\nverifying = \"Pr\\tfe \"\n", "U+0009"},
        {"no UTF-8", {"--title", "caf\xE9"}, "", "a byte that is no UTF-8"},
        {"a spinner frame of two characters",
         {},
         "[messages]\nspin_1 = \"||\"\n",
         "a spinner frame is one character"},
        {"more than the message block holds",
         {"--title", std::string(900, 'x')},
         "",
         "the installer holds 1024: shorten them by"},
        {"a message the installer does not have",
         {},
         "[messages]\nnope = \"x\"\n",
         "messages has no nope; the messages are bad_password, verifying"},
        {"a description longer in code page 437 than its field",
         {"--description", std::string(67, 'a')},
         "",
         "at most 66 fit"},
    };
    for (const RefusedText& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that a SETUP found at the end can only come from this
        // build.
        Scratch scratch;
        std::vector<std::string> args = {(SAMPLES / "hello-1.0").string(),
                                         (SAMPLES / "hello-1.1").string(), "-o", "SETUP"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (!c.manifest.empty()) {
            std::ofstream(scratch / "texts.toml") << c.manifest;
            args.insert(args.end(), {"--manifest", "texts.toml"});
        }
        RunResult made = pack(scratch, args);
        EXPECT_EQ(made.status, 2);
        EXPECT_NE(made.err.find(c.error), std::string::npos) << made.err;
        // A refused build must not leave an installer behind, not even a partial one.
        EXPECT_FALSE(fs::exists(scratch / "SETUP"));
    }
}

}  // namespace
}  // namespace veyrand::test
