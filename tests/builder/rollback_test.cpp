// The way back from an update: build --rollback writes beside the update an
// installer that turns the updated tree back into the old one, byte for
// byte and by DOS dates; it refuses a file changed since the update and
// changes nothing then; list, check and try say whose rollback it is.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "builder_fixtures.h"
#include "inputs/tree.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

// Runs the built pack program and the installers it writes as real child processes inside scratch
// directories, then judges them by exit status, printed text and the files left on disk. Most
// tests start with update_app, which leaves old, new, the updated app, SETUP.EXE and BACK.EXE in
// the scratch directory for the test to act on. Tree comparisons go through files_with_dates, so a
// difference in content, DOS date or set of names shows as a difference between two maps. The
// manifest and refusal tests call pack directly, since they need a build of their own shape.
const fs::path PACK = VEYRAND_PACK;
const fs::path SAMPLES = VEYRAND_SAMPLES;

// Each file's bytes and DOS date and time, by name as DOS compares names.
std::map<std::string, std::string> files_with_dates(const fs::path& root)
{
    std::map<std::string, std::string> out;
    Tree tree = read_tree(root);
    for (const auto& [name, content] : tree) {
        std::string key = name;
        // Upper-casing makes names that differ only in case meet on one key, so a file restored as
        // readme.txt still matches README.TXT.
        for (char& c : key)
            c = (char)std::toupper((unsigned char)c);
        if (name.back() == '/') {
            // Directories carry a fixed mark in place of a date, so their modification times never
            // affect a comparison.
            out[key] = "directory";
            continue;
        }
        uint16_t t, d;
        // DOS times count in steps of two seconds, so comparing them, not the raw modification
        // times, ignores a difference the format cannot hold.
        host::dos_time_of(system::modification_time(root / name), &t, &d);
        // Content and date share one string so that a single map comparison covers both. In the
        // DOS layout, 2017-07-14 02:40:00 gives the suffix "@19182:5376".
        out[key] = content + "@" + std::to_string(d) + ":" + std::to_string(t);
    }
    return out;
}

// A tree of its own beside the sample: a file that moves, one whose serial
// number the update keeps in place, a new directory with files in it.
const Tree MOVING_OLD = {
    {"APP.EXE", std::string(3000, 'a') + "SERIAL-0001" + std::string(3000, 'b')},
    {"LIB/", ""},
    {"LIB/CORE.DAT", std::string(4000, 'c') + "core one"},
    {"GONE.TXT", "deleted by the update"},
};
// The serial number stands at offset 3000 in the old APP.EXE and 3100 in the new, 11 bytes long,
// and both files are 6011 bytes in all. The filler after it changes from b to B, so the file needs
// real patching around the kept bytes. LIB/CORE.DAT and LIB/KERNEL.DAT share 4000 bytes and differ
// only in their last few, which makes the pair recognisable as a move with a change.
const Tree MOVING_NEW = {
    {"APP.EXE", std::string(3100, 'a') + "SERIAL-9999" + std::string(2900, 'B')},
    {"LIB/", ""},
    {"LIB/KERNEL.DAT", std::string(4000, 'c') + "core two"},
    {"PLUGINS/", ""},
    {"PLUGINS/ONE.DAT", "a plug-in"},
};

class RollbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DOS times carry no time zone, so the zone is fixed here, and child processes started
        // later inherit it. The tzset call makes this process take up the new value too.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    RunResult pack(const std::vector<std::string>& args)
    {
        // The program runs with the scratch directory as its working directory, so relative names
        // in args, such as old or BACK.EXE, resolve there.
        return run_program(PACK, scratch.path(), "", args);
    }

    // Lays out old and new (with a date each), builds the update and its
    // rollback, and runs the update in a copy of old, "app".
    void update_app(const fs::path& old_dir, const fs::path& new_dir,
                    const std::vector<std::string>& extra = {})
    {
        fs::copy(old_dir, scratch / "old", fs::copy_options::recursive);
        fs::copy(new_dir, scratch / "new", fs::copy_options::recursive);
        set_times(scratch / "old", 1500000000);
        // An odd second, which a DOS time cannot hold exactly, so the new tree's dates also
        // exercise the rounding.
        set_times(scratch / "new", 1700000001);
        std::vector<std::string> args = {"build",     "old",        "new",      "-o",
                                         "SETUP.EXE", "--rollback", "BACK.EXE", "--no-progress"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult built = pack(args);
        // ASSERT_EQ returns from the function it stands in, which must therefore return void; a
        // failure here ends this helper and not the test that called it.
        ASSERT_EQ(built.status, 0) << built.err;
        fs::copy(scratch / "old", scratch / "app", fs::copy_options::recursive);
        // fs::copy does not carry over modification times, so app is dated again to match old.
        // Without this, files the update leaves alone would differ from old by date after the
        // rollback.
        set_times(scratch / "app", 1500000000);
        RunResult updated = run_program(scratch / "SETUP.EXE", scratch / "app");
        ASSERT_EQ(updated.status, 0) << visible(updated.err);
    }

    Scratch scratch;
};

TEST_F(RollbackTest, UpdateThenRollbackGivesTheOldTreeByBytesAndDosDates)
{
    // The source trees need a place apart from the fixture's scratch, because update_app copies
    // into old and new there and the loop deletes both after each pair.
    Scratch own;
    write_tree(own / "old", MOVING_OLD);
    write_tree(own / "new", MOVING_NEW);
    struct Pair {
        fs::path old_dir, new_dir;
        std::vector<std::string> extra;
    };
    for (const Pair& p : {Pair{SAMPLES / "hello-1.0", SAMPLES / "hello-1.1", {}},
                          Pair{own / "old", own / "new", {"--keep", "APP.EXE:3000:3100:11"}}}) {
        SCOPED_TRACE(p.old_dir.string());
        update_app(p.old_dir, p.new_dir, p.extra);
        RunResult back = run_program(scratch / "BACK.EXE", scratch / "app");
        EXPECT_EQ(back.status, 0) << visible(back.err);
        EXPECT_NE(back.err.find("\r\nRollback of the update SETUP.EXE"), std::string::npos)
            << visible(back.err);
        EXPECT_EQ(files_with_dates(scratch / "app"), files_with_dates(scratch / "old"));
        // The next pair needs an empty place: fs::copy without an overwrite option fails on files
        // that exist, and leftovers of the first pair would mix into the second.
        for (const char* tree : {"old", "new", "app"})
            fs::remove_all(scratch / tree);
        fs::remove(scratch / "SETUP.EXE");
        fs::remove(scratch / "BACK.EXE");
    }
}

// A file the update changed and one it deleted, each changed or put back
// by the user afterwards: the rollback overwrites neither.
TEST_F(RollbackTest, AFileChangedSinceTheUpdateIsRefusedAndNothingChanges)
{
    update_app(SAMPLES / "hello-1.0", SAMPLES / "hello-1.1");
    // A snapshot of the updated tree, from which each case starts afresh.
    fs::copy(scratch / "app", scratch / "updated", fs::copy_options::recursive);
    struct Case {
        const char* name;
        const char* failure;
    };
    for (const Case& c :
         {Case{"README.TXT", "Invalid File!"}, Case{"NOTES.TXT", "Invalid File!"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "app");
        fs::copy(scratch / "updated", scratch / "app", fs::copy_options::recursive);
        write_tree(scratch / "app", {{c.name, "the user's own text\n"}});
        // Taken after the user's text is written, so the later comparison also proves that this
        // text and its date survive the refusal.
        auto before = files_with_dates(scratch / "app");
        RunResult back = run_program(scratch / "BACK.EXE", scratch / "app");
        EXPECT_EQ(back.status, 4) << visible(back.err);
        // NOTES.TXT is the file the update deleted, so its mere presence must be refused. The hex
        // escape ends at the > sign; a following character that is a hex digit would be read as
        // part of it.
        EXPECT_NE(
            back.err.find(std::string("Verifying ") + c.name + " \xF0\xF0\xF0>> " + c.failure),
            std::string::npos)
            << visible(back.err);
        EXPECT_EQ(files_with_dates(scratch / "app"), before);
    }
}

TEST_F(RollbackTest, ListCheckAndTrySayWhoseRollbackItIs)
{
    update_app(SAMPLES / "hello-1.0", SAMPLES / "hello-1.1");
    RunResult listed = pack({"list", "BACK.EXE"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Rollback    of the update SETUP.EXE (its package "),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("delete CHANGES.TXT (whatever its content)"), std::string::npos)
        << listed.out;
    auto json = nlohmann::json::parse(pack({"list", "BACK.EXE", "--json"}).out);
    EXPECT_EQ(json["rollback_of"]["update"], "SETUP.EXE");
    // The package runs from package_offset to the end of the file: an update of 50000 bytes with
    // its package at 30000 would have to give a length of 20000.
    EXPECT_EQ(json["rollback_of"]["package_length"],
              fs::file_size(scratch / "SETUP.EXE") -
                  nlohmann::json::parse(pack({"list", "SETUP.EXE", "--json"}).out)["package_offset"]
                      .get<uint64_t>());
    // The update itself, like every installer before rollbacks, reads as
    // no rollback.
    RunResult update_listed = pack({"list", "SETUP.EXE"});
    EXPECT_EQ(update_listed.out.find("Rollback"), std::string::npos) << update_listed.out;
    EXPECT_FALSE(
        nlohmann::json::parse(pack({"list", "SETUP.EXE", "--json"}).out).contains("rollback_of"));

    // The app tree is still in its updated state here, which is what the rollback expects to find.
    RunResult checked = pack({"check", "BACK.EXE", "app"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // output begins with the text.
    EXPECT_EQ(checked.out.rfind(
                  CHECK_OPENING + "This installer is the rollback of the update SETUP.EXE: ", 0),
              0u)
        << checked.out;
    EXPECT_NE(checked.out.find("old\tupdate\tNOTES.TXT\t(missing, as the update left it: the "
                               "rollback writes it back)"),
              std::string::npos)
        << checked.out;

    RunResult tried = pack({"try", "SETUP.EXE", "old", "new", "--rollback", "BACK.EXE"});
    EXPECT_EQ(tried.status, 0) << tried.out << tried.err;
    EXPECT_NE(tried.out.find("Running BACK.EXE in a copy of the updated tree:"), std::string::npos);
    EXPECT_NE(tried.out.find("The result equals old: 6 files and 2 directories, by bytes and by "
                             "DOS file times.\n"),
              std::string::npos)
        << tried.out;
    // Tried the wrong way round, the rollback finds the old tree's files.
    RunResult wrong = pack({"try", "SETUP.EXE", "old", "new", "--rollback", "SETUP.EXE"});
    EXPECT_EQ(wrong.status, 1) << wrong.out << wrong.err;
}

TEST_F(RollbackTest, TheManifestNamesTheRollbackFromItsOwnDirectory)
{
    fs::create_directories(scratch / "release");
    write_tree(scratch / "release",
               {{"setup.toml", "old = \"" + (SAMPLES / "hello-1.0").string() + "\"\nnew = \"" +
                                   (SAMPLES / "hello-1.1").string() +
                                   "\"\noutput = \"SETUP.EXE\"\nrollback = \"BACK.EXE\"\n"}});
    // The program runs one level above the manifest, so finding release/BACK.EXE afterwards shows
    // that the plain name was resolved against the manifest's directory and not the working
    // directory.
    RunResult built = pack({"build", "--manifest", "release/setup.toml", "--no-progress"});
    ASSERT_EQ(built.status, 0) << built.err;
    RunResult listed = pack({"list", "release/BACK.EXE"});
    EXPECT_NE(listed.out.find("Rollback    of the update SETUP.EXE"), std::string::npos)
        << listed.out;
}

TEST_F(RollbackTest, WhatGivesNoRollbackIsRefusedAndNothingIsWritten)
{
    write_tree(scratch / "extra", {{"readme.txt", "by hand\n"}});
    std::string manifest = "old = \"" + (SAMPLES / "hello-1.0").string() + "\"\nnew = \"" +
                           (SAMPLES / "hello-1.1").string() +
                           "\"\nrollback = \"BACK.EXE\"\n[[entry]]\ntype = \"add\"\n"
                           "new_name = \"README2.TXT\"\nnew_file = \"extra/readme.txt\"\n";
    write_tree(scratch.path(), {{"setup.toml", manifest}});
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    std::string old_dir = (SAMPLES / "hello-1.0").string(),
                new_dir = (SAMPLES / "hello-1.1").string();
    // The second case spells one file in two ways, SETUP.EXE and ./SETUP.EXE, before it exists, so
    // comparing the names as text would miss it.
    for (const Case& c :
         {Case{{"build", "--manifest", "setup.toml", "-o", "SETUP.EXE"}, "hand-named entries"},
          Case{{"build", old_dir, new_dir, "-o", "SETUP.EXE", "--rollback", "./SETUP.EXE"},
               "cannot be the same file"},
          Case{{"build", old_dir, new_dir, "-o", "SETUP.EXE", "--rollback",
                (SAMPLES / "hello-1.1" / "BACK.EXE").string()},
               "lies inside the new tree " + new_dir}}) {
        RunResult r = pack(c.args);
        EXPECT_EQ(r.status, 2) << r.err << r.out;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(scratch / "SETUP.EXE"));
        EXPECT_FALSE(fs::exists(scratch / "BACK.EXE"));
    }

    // The rollback named as another name of the update's own file.
    write_tree(scratch.path(), {{"SETUP.EXE", "an earlier build"}});
    // A hard link gives one file two unrelated names, so only the file's identity can reveal the
    // clash. The --force option below keeps the mere existence of the files from being the reason
    // for refusal.
    fs::create_hard_link(scratch / "SETUP.EXE", scratch / "BACK.EXE");
    RunResult r = pack(
        {"build", old_dir, new_dir, "-o", "SETUP.EXE", "--rollback", "BACK.EXE", "--force"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("BACK.EXE: is the update SETUP.EXE under another name"), std::string::npos)
        << r.err;
    // Both names lead to the same bytes, so a write in place through either would show here. A
    // missing BACK.EXE fails as well, since the map then yields an empty string.
    EXPECT_EQ(read_tree(scratch.path())["BACK.EXE"], "an earlier build");
}

}  // namespace
}  // namespace veyrand::test
