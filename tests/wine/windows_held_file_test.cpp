// The usual reason a Windows update fails: a program that is running holds
// one of the files to be replaced, open for itself alone. The demo's update
// is run with HELLO.BIN held that way by another program (each of the two
// builds, with the verification pass first and without), then run again
// once that program has ended, all under one start of wine. The held
// file's entry fails with the file as it was and no temporary file left;
// the rerun completes the update, the result equal to 1.1 by bytes. And the
// same update below a directory whose files' paths pass 260 characters.
#include <gtest/gtest.h>

#include "support/e2e.h"
#include "wine_harness.h"

namespace veyrand::test {
namespace {

Tree without_temporaries(const Tree& tree, std::vector<std::string>* temporaries)
{
    Tree kept;
    for (const auto& [name, contents] : tree)
        if (is_temporary_name(name))
            temporaries->push_back(name);
        else
            kept[name] = contents;
    return kept;
}

TEST(WindowsHeldFile, EntryFailsWithNothingLostAndTheRerunCompletes)
{
    const fs::path samples = VEYRAND_SAMPLES;
    Tree old_tree = read_tree(samples / "hello-1.0"), new_tree = read_tree(samples / "hello-1.1");
    Scratch scratch;
    struct Build {
        const char* name;
        std::vector<std::string> options;
    };
    const Build builds[] = {{"verified_first", {}}, {"not_verified_first", {"--no-verify-first"}}};
    std::vector<WineRun> runs;
    for (const Build& b : builds) {
        fs::path installer = scratch / (std::string(b.name) + ".exe");
        std::vector<std::string> args = {"build",
                                         (samples / "hello-1.0").string(),
                                         (samples / "hello-1.1").string(),
                                         "-o",
                                         installer.string(),
                                         "--stub",
                                         "windows",
                                         "-q"};
        args.insert(args.end(), b.options.begin(), b.options.end());
        ASSERT_EQ(run_program(VEYRAND_PACK, scratch.path(), "", args).status, 0);
        // Held alone, and held and then run again.
        fs::path held = scratch / (std::string(b.name) + "-held"), app = scratch / b.name;
        write_tree(held, old_tree);
        write_tree(app, old_tree);
        runs.push_back({installer, held, "", "HELLO.BIN"});
        runs.push_back({installer, app, "", "HELLO.BIN"});
        runs.push_back({installer, app, "", ""});
    }
    std::vector<RunResult> results = run_under_wine(runs);
    for (size_t k = 0; k < std::size(builds); k++) {
        SCOPED_TRACE(builds[k].name);
        const RunResult& held = results[3 * k];
        const RunResult& rerun = results[3 * k + 2];
        EXPECT_NE(held.status, 0) << visible(held.err);
        EXPECT_NE(held.err.find("HELLO.BIN"), std::string::npos) << visible(held.err);
        std::vector<std::string> left;
        Tree after_held = without_temporaries(
            read_tree(scratch / (std::string(builds[k].name) + "-held")), &left);
        EXPECT_EQ(after_held.at("HELLO.BIN"), old_tree.at("HELLO.BIN"));
        EXPECT_TRUE(left.empty()) << left.front();
        EXPECT_EQ(rerun.status, 0) << visible(rerun.err);
        std::vector<std::string> temporaries;
        EXPECT_EQ(without_temporaries(read_tree(scratch / builds[k].name), &temporaries), new_tree);
        EXPECT_TRUE(temporaries.empty()) << temporaries.front();
    }
}

// The demo's update in a directory whose own path is near Windows's old
// limit of 260 characters, so that the paths of the files below it (and of
// the temporary files made beside them) pass it.
TEST(WindowsLongPaths, UpdateBelowADirectoryNearTheOldLimit)
{
    const fs::path samples = VEYRAND_SAMPLES;
    Scratch scratch;
    fs::path installer = scratch / "UPDATE.EXE";
    ASSERT_EQ(
        run_program(VEYRAND_PACK, scratch.path(), "",
                    {"build", (samples / "hello-1.0").string(), (samples / "hello-1.1").string(),
                     "-o", installer.string(), "--stub", "windows", "-q"})
            .status,
        0);
    // 248 characters: a current directory must stay below the old limit.
    fs::path app = scratch.path();
    while (wine_path(app).size() < 180)
        app /= std::string(60, char('a' + wine_path(app).size() % 26));
    app /= std::string(248 - wine_path(app).size() - 1, 'z');
    write_tree(app, read_tree(samples / "hello-1.0"));
    ASSERT_GT(wine_path(app / "DATA" / "WORDS.DAT").size(), 260u);
    std::vector<RunResult> results = run_under_wine({{installer, app, "", ""}});
    EXPECT_EQ(results[0].status, 0) << visible(results[0].err);
    EXPECT_EQ(read_tree(app), read_tree(samples / "hello-1.1"));
}

}  // namespace
}  // namespace veyrand::test
