// Installers that the builder makes with the MS-DOS stub: the demo update
// applied inside DOSBox turns the installed tree into the release and says
// byte for byte what the host installer of the same package says; a name
// MS-DOS cannot hold stops the build.
#include <gtest/gtest.h>

#include "demo_trees.h"
#include "dosbox_harness.h"

namespace veyrand::test {
namespace {

RunResult pack(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"build"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--no-progress");
    return run_program(VEYRAND_PACK, fs::current_path(), "", all);
}

TEST(DosBuilder, DemoUpdateInDosBoxAsOnTheHost)
{
    Scratch scratch;
    DemoTrees demo = demo_trees();
    write_tree(scratch / "old", demo.installed);
    write_tree(scratch / "new", demo.release);
    for (const char* stub : {"dos", "host"}) {
        RunResult made = pack({(scratch / "old").string(), (scratch / "new").string(), "-o",
                               (scratch / stub).string(), "--stub", stub});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    std::vector<DosBatch> batches(1);
    size_t run = batches[0].add(DosRun{demo.installed, {}, "", {}, {}, {}, false});
    fs::copy_file(scratch / "dos", batches[0].installer_path(run));
    run_batches(batches);
    const DosResult& dos = batches[0].result(run);

    write_tree(scratch / "app", demo.installed);
    RunResult host = run_program(scratch / "host", scratch / "app");

    EXPECT_EQ(dos.run.status, 0) << batches[0].dosbox_output();
    EXPECT_EQ(dos.after, demo.release);
    EXPECT_NE(dos.run.err.find("Update Complete!"), std::string::npos);
    // The same package says the same on both, but for the system each
    // stub's default title names.
    ASSERT_EQ(host.err.find(host_title_lines()), 0u) << visible(host.err);
    EXPECT_EQ(visible(dos.run.err), visible(with_msdos_title(host.err)));
    EXPECT_EQ(visible(dos.run.out), visible(host.out));
    EXPECT_EQ(dos.run.status, host.status);
}

// The German sample manifest: under DOSBox the MS-DOS installer shows the
// publisher's title and texts, the same code page 437 bytes as the host
// installer of the same manifest.
TEST(DosBuilder, GermanTitleAndTextsUnderDosBoxAsOnTheHost)
{
    Scratch scratch;
    const fs::path samples = VEYRAND_SAMPLES;
    for (const char* stub : {"dos", "host"}) {
        RunResult made = pack({"--manifest", (samples / "hello-de.toml").string(), "-o",
                               (scratch / stub).string(), "--stub", stub});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    Tree installed = read_tree(samples / "hello-1.0");
    std::vector<DosBatch> batches(1);
    size_t run = batches[0].add(DosRun{installed, {}, "", {}, {}, {}, false});
    fs::copy_file(scratch / "dos", batches[0].installer_path(run));
    run_batches(batches);
    const DosResult& dos = batches[0].result(run);

    write_tree(scratch / "app", installed);
    RunResult host = run_program(scratch / "host", scratch / "app");

    EXPECT_EQ(dos.run.status, 0) << batches[0].dosbox_output();
    EXPECT_EQ(dos.after, read_tree(samples / "hello-1.1"));
    EXPECT_EQ(dos.run.err.find("\r\nHallo 1.1 - Aktualisierung f\x81r Hallo 1.0\r\n"), 0u)
        << visible(dos.run.err);
    EXPECT_NE(dos.run.err.find("\r\nAktualisierung abgeschlossen!\r\n"), std::string::npos);
    EXPECT_EQ(visible(dos.run.err), visible(host.err));
}

TEST(DosBuilder, NameThatIsNotEightDotThreeStopsAnMsDosBuild)
{
    Scratch scratch;
    write_tree(scratch / "old", {{"A.TXT", "a"}});
    write_tree(scratch / "new", {{"A.TXT", "a"}, {"LONGNAME.TEXT", "b"}});
    RunResult made = pack({(scratch / "old").string(), (scratch / "new").string(), "-o",
                           (scratch / "UPDATE.EXE").string(), "--stub", "dos"});
    EXPECT_EQ(made.status, 2);
    EXPECT_NE(made.err.find("LONGNAME.TEXT"), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(scratch / "UPDATE.EXE"));
}

}  // namespace
}  // namespace veyrand::test
