// The publisher's title and texts: the German sample manifest's installer
// prints them byte for byte, the default title names the system its stub
// runs on (the MS-DOS stub's message block the standard one unchanged), and
// a text the installer could not print or hold stops the build.
#include <gtest/gtest.h>

#include <fstream>

#include "pack/examine.h"
#include "package/package_writer.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

const fs::path PACK = VEYRAND_PACK;
const fs::path SAMPLES = VEYRAND_SAMPLES;

// What the sample's installer prints on a copy of hello 1.0, in code page
// 437 (0x81 u with diaeresis, 0x94 o with diaeresis, 0xE1 sharp s, 0xF0
// the three-bar sign).
const std::string GERMAN_CONSOLE = "\r\n"
                                   "Hallo 1.1 - Aktualisierung f\x81"
                                   "r Hallo 1.0\r\n"
                                   "Bitte schlie\xE1"
                                   "en Sie Hallo, bevor Sie fortfahren.\r\n"
                                   "Hallo auf Version 1.1 bringen?  \r\n"
                                   "\r\n"
                                   "Pr\x81"
                                   "fe      HELLO.BIN \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Gepr\x81"
                                   "ft!\r\n"
                                   "Pr\x81"
                                   "fe      DATA\\WORDS.DAT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Gepr\x81"
                                   "ft!\r\n"
                                   "Pr\x81"
                                   "fe      README.TXT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Gepr\x81"
                                   "ft!\r\n"
                                   "\r\n"
                                   "L\x94"
                                   "sche     LEGACY\\OLDHELP.TXT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "L\x94"
                                   "sche     NOTES.TXT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "L\x94"
                                   "sche Verzeichnis LEGACY \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "Lege Verzeichnis an DOCS \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "Pr\x81"
                                   "fe      HELLO.BIN \r\n"
                                   "Erneuere   HELLO.BIN \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "Pr\x81"
                                   "fe      DATA\\WORDS.DAT \r\n"
                                   "Erneuere   DATA\\WORDS.DAT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "Pr\x81"
                                   "fe      DOCS\\GUIDE.TXT \r\n"
                                   "F\x81"
                                   "ge hinzu DOCS\\GUIDE.TXT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "Pr\x81"
                                   "fe      README.TXT \r\n"
                                   "Erneuere   README.TXT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "Pr\x81"
                                   "fe      CHANGES.TXT \r\n"
                                   "F\x81"
                                   "ge hinzu CHANGES.TXT \xF0"
                                   "\xF0"
                                   "\xF0"
                                   ">> Erfolgreich!\r\n"
                                   "\r\n"
                                   "\r\n"
                                   "Aktualisierung abgeschlossen!\r\n"
                                   "\r\n"
                                   "Verzeichnisse angelegt 00001\r\n"
                                   "Verzeichnisse gel\x94"
                                   "scht 00001\r\n"
                                   "Dateien hinzugef\x81"
                                   "gt ...00002\r\n"
                                   "Dateien gel\x94"
                                   "scht ......00002\r\n"
                                   "Dateien erneuert ......00003\r\n"
                                   "Dateien schon aktuell .00000\r\n"
                                   "\r\n";

RunResult pack(const Scratch& scratch, std::vector<std::string> args)
{
    args.insert(args.begin(), "build");
    args.push_back("--no-progress");
    return run_program(PACK, scratch.path(), "", args);
}

TEST(PublisherTexts, TheGermanSampleShowsItsTitleAndTextsOnTheHost)
{
    Scratch scratch;
    RunResult made = pack(scratch,
                          {"--manifest", (SAMPLES / "hello-de.toml").string(), "-o", "SETUP"});
    ASSERT_EQ(made.status, 0) << made.err;
    fs::copy(SAMPLES / "hello-1.0", scratch / "app", fs::copy_options::recursive);
    RunResult run = run_program(scratch / "SETUP", scratch / "app");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.err), visible(GERMAN_CONSOLE));
    EXPECT_EQ(read_tree(scratch / "app"), read_tree(SAMPLES / "hello-1.1"));
}

TEST(PublisherTexts, TheDefaultTitleNamesTheSystemOfItsStub)
{
    Scratch scratch;
    std::string old_dir = (SAMPLES / "hello-1.0").string(),
                new_dir = (SAMPLES / "hello-1.1").string();
    for (const char* stub : {"host", "dos"})
        ASSERT_EQ(pack(scratch, {old_dir, new_dir, "-o", stub, "--stub", stub}).status, 0);
    PackageView host = read_package(scratch / "host"), dos = read_package(scratch / "dos");
    std::array<std::string, MESSAGE_COUNT> standard = standard_messages();
    EXPECT_EQ(dos.messages, standard);
    EXPECT_EQ(host.messages[MSG_TITLE], standard[MSG_TITLE]);
    EXPECT_EQ(host.messages[MSG_TITLE_PLATFORM], " (Linux version)");

    // --title replaces the whole line, on either stub, over the manifest's.
    ASSERT_EQ(pack(scratch, {"--manifest", (SAMPLES / "hello-de.toml").string(), "-o", "titled",
                             "--stub", "dos", "--title", "Grüße"})
                  .status,
              0);
    PackageView titled = read_package(scratch / "titled");
    EXPECT_EQ(titled.messages[MSG_TITLE], "\r\nGr\x81\xE1"
                                          "e");
    EXPECT_EQ(titled.messages[MSG_TITLE_PLATFORM], "");
    EXPECT_EQ(titled.messages[MSG_SUCCESSFUL], "\xF0\xF0\xF0>> Erfolgreich!");
}

struct RefusedText {
    const char* name;
    std::vector<std::string> options;  // after OLD NEW
    std::string manifest;              // written beside the trees; empty: none
    std::string error;                 // a piece of the error
};

TEST(PublisherTexts, TextsTheInstallerCannotPrintOrHoldAreRefused)
{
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
        EXPECT_FALSE(fs::exists(scratch / "SETUP"));
    }
}

}  // namespace
}  // namespace veyrand::test
