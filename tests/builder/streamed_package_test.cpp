// The installer written as it is made: the same bytes as the package made in
// memory, whatever the threads; new files read from disk as they go out and
// refused when they changed after planning; and veyrand-pack's output the
// same on every run and thread count, and whatever the machine's state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "builder_fixtures.h"
#include "format/checksum.h"
#include "support/e2e.h"
#include "support/sample_update.h"

namespace veyrand::test {
namespace {

writer::Bytes file_bytes(const fs::path& path) { return writer::read_file_bytes(path); }

// Bytes shaped like an application's files: runs of text, and binary stretches
// that repeat with changes, so that matches cross the encoder's segments.
writer::Bytes application_like(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    writer::Bytes out;
    writer::Bytes chunk;
    while (out.size() < size) {
        if (rng() % 3 == 0) {
            std::string line = "setting " + std::to_string(rng() % 5000) +
                               " = value of the program\r\n";
            out.insert(out.end(), line.begin(), line.end());
        } else {
            if (chunk.empty() || rng() % 4 == 0) {
                chunk.resize(200 + rng() % 4000);
                for (uint8_t& b : chunk)
                    b = uint8_t(rng() % 7 == 0 ? rng() : rng() % 16);
            }
            chunk[rng() % chunk.size()] ^= 0x40;
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
    }
    out.resize(size);
    return out;
}

// An add entry whose data is read from file, written there first.
writer::PackageEntry added_from(const fs::path& file, const writer::Bytes& contents,
                                const std::string& name)
{
    writer::write_file_bytes(file, contents);
    writer::PackageEntry e;
    e.record = writer::make_record(ENTRY_ADD, "", "", name);
    e.record.new_size = uint32_t(contents.size());
    e.record.new_checksum = ::file_checksum(contents.data(), uint32_t(contents.size()));
    e.data_file = file;
    e.data_file_size = contents.size();
    return e;
}

uint32_t u32_at(const writer::Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

TEST(StreamedPackage, WrittenAsItIsMadeGivesThePackageMadeInMemory)
{
    Scratch scratch;
    struct Case {
        const char* name;
        writer::PackageDefinition definition;
        bool content_stored;  // the content block comes out stored
    };
    writer::PackageDefinition large;
    large.entries.push_back(
        added_from(scratch / "large", application_like((size_t(5) << 19) + 3000, 1), "BIG.DAT"));
    large.entries.push_back(sample_update().package.entries[0]);
    writer::PackageDefinition incompressible;
    incompressible.entries.push_back(
        added_from(scratch / "noise", random_bytes(700000, 2), "NOISE.BIN"));
    writer::PackageDefinition stored = large;
    stored.message_packing = stored.content_packing = writer::BlockPacking::stored;
    writer::PackageDefinition packed_anyway = incompressible;
    packed_anyway.content_packing = writer::BlockPacking::packed;
    std::vector<Case> cases = {
        {"the sample update", sample_update(SampleKind::searched).package, false},
        {"a new file of several segments", large, false},
        {"incompressible: packed, then written again stored", incompressible, true},
        {"stored as asked", stored, true},
        {"packed as asked though larger", packed_anyway, false},
        {"no entries", writer::PackageDefinition{}, false},
    };
    writer::Bytes stub = file_bytes(host_stub());
    for (const Case& c : cases) {
        writer::Bytes in_memory = build_package(c.definition);
        // Behind the stub the records cover the whole file: the register
        // over the stub is the complement of its CRC.
        writer::Bytes sealed = writer::seal_package(~writer::package_crc(stub), stub.size(),
                                                    in_memory);
        writer::Bytes expected = stub;
        expected.insert(expected.end(), sealed.begin(), sealed.end());
        for (unsigned workers : {1u, 5u}) {
            fs::path out = scratch / "SETUP";
            uint64_t size = write_installer(host_stub(), c.definition, out, workers);
            EXPECT_EQ(size, in_memory.size()) << c.name;
            EXPECT_TRUE(file_bytes(out) == expected) << c.name << " on " << workers << " threads";
        }
        fs::path joined = scratch / "JOINED";
        writer::write_installer(host_stub(), in_memory, joined);
        EXPECT_TRUE(file_bytes(joined) == expected) << c.name << ", the package made first";
        // The content block's unpacked_size, 0 when it is stored, stands 8
        // bytes after the message block, which follows the integrity area.
        size_t message_at = INTEGRITY_AREA_SIZE;
        size_t content_at = message_at + u32_at(in_memory, message_at) + BLOCK_FRAME_SIZE;
        EXPECT_EQ(u32_at(in_memory, content_at + 4) == 0, c.content_stored) << c.name;
    }
    for (const auto& item : fs::directory_iterator(scratch.path()))
        EXPECT_EQ(item.path().filename().string().find(".part-"), std::string::npos) << item.path();
}

// A new file read again as the package is written must be the file the
// entry was made from: changed, longer or shorter, nothing is written, and
// an installer already there stays as it was.
TEST(StreamedPackage, ANewFileChangedSincePlanningIsRefused)
{
    Scratch scratch;
    writer::Bytes contents = application_like(300000, 3);
    struct Change {
        const char* name;
        writer::Bytes now;
    };
    writer::Bytes flipped = contents;
    flipped[123456] ^= 1;
    writer::Bytes longer = contents;
    longer.push_back('x');
    writer::Bytes shorter(contents.begin(), contents.end() - 1);
    for (const Change& c : {Change{"one byte changed", flipped}, Change{"longer", longer},
                            Change{"shorter", shorter}}) {
        writer::PackageDefinition d;
        d.entries.push_back(added_from(scratch / "new", contents, "NEW.DAT"));
        writer::write_file_bytes(scratch / "new", c.now);
        writer::write_file_bytes(scratch / "SETUP", bytes_of("the installer before"));
        try {
            write_installer(host_stub(), d, scratch / "SETUP");
            ADD_FAILURE() << c.name << ": written";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("changed while the installer was being written"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(file_bytes(scratch / "SETUP") == bytes_of("the installer before")) << c.name;
        size_t files = 0;
        for (const auto& item : fs::directory_iterator(scratch.path()))
            files += !item.path().empty();
        EXPECT_EQ(files, 2u) << c.name << ": a part file is left";
    }
}

// The same trees give the same installer on every run, whatever the number
// of threads the encoder takes, and it carries out the update.
TEST(StreamedPackage, SameTreesGiveTheSameInstallerOnAnyNumberOfThreads)
{
    Scratch scratch;
    writer::Bytes program = application_like(size_t(3) << 20, 4);
    writer::Bytes edited = program;
    for (size_t at = 1000; at + 8 < edited.size(); at += 250000)
        edited.insert(edited.begin() + ptrdiff_t(at), {'e', 'd', 'i', 't'});
    writer::Bytes manual = application_like(size_t(5) << 19, 5);
    auto as_text = [](const writer::Bytes& b) { return std::string(b.begin(), b.end()); };
    Tree old_tree = {{"PROG.EXE", as_text(program)}, {"GONE.TXT", "old\n"}};
    Tree new_tree = {
        {"PROG.EXE", as_text(edited)}, {"DOC/", ""}, {"DOC/MANUAL.TXT", as_text(manual)}};
    write_tree(scratch / "old", old_tree);
    write_tree(scratch / "new", new_tree);
    std::vector<writer::Bytes> installers;
    for (const char* threads : {"1", "7", "3", "1"}) {
        setenv("VEYRAND_THREADS", threads, 1);
        std::string out = std::string("SETUP-") + std::to_string(installers.size());
        RunResult built = run_program(
            VEYRAND_PACK, scratch.path(), "",
            {"build", "old", "new", "-o", out, "--stub", host_stub().string(), "-q"});
        unsetenv("VEYRAND_THREADS");
        ASSERT_EQ(built.status, 0) << built.err;
        installers.push_back(file_bytes(scratch / out));
    }
    for (size_t k = 1; k < installers.size(); k++)
        EXPECT_TRUE(installers[k] == installers[0]) << "build " << k << " differs from the first";
    write_tree(scratch / "app", old_tree);
    RunResult run = run_program(scratch / "SETUP-0", scratch / "app");
    EXPECT_EQ(run.status, 0) << visible(run.err);
    EXPECT_EQ(read_tree(scratch / "app"), new_tree);
}

// A tree's items written in the given order of names, so that the directory
// listing of one copy may give them in another order than another's, and
// then every item dated alike.
void write_tree_in_order(const fs::path& root, const Tree& tree,
                         const std::vector<std::string>& order)
{
    fs::create_directories(root);
    for (const std::string& name : order)
        write_tree(root, {{name, tree.at(name)}});
    const auto date = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& [name, contents] : tree)
        fs::last_write_time(root / name, date);
}

// Nothing of the machine reaches the installer's bytes: not the order in
// which a directory listing gives the names, the umask, the process, the
// clock, the working directory, nor whether the trees were named by
// relative or absolute paths; only the trees' names, bytes and dates.
TEST(StreamedPackage, NothingOfTheMachineReachesTheInstaller)
{
    Scratch scratch;
    Tree old_tree, new_tree;
    for (int i = 0; i < 24; i++) {
        std::string name = (i % 3 == 0   ? ""
                            : i % 3 == 1 ? "DATA/"
                                         : "DOC/") +
                           std::string("F") + std::to_string(i) + ".TXT";
        std::string text = "file " + std::to_string(i) + " of the application\r\n";
        old_tree[name] = text + "version 1\r\n";
        if (i % 4 != 0)
            new_tree[name] = text + (i % 2 ? "version 2\r\n" : "version 1\r\n");
    }
    new_tree["EXTRA/NEW.TXT"] = "a new file\r\n";
    for (Tree* t : {&old_tree, &new_tree})
        for (const auto& [name, contents] : Tree(*t))
            if (size_t slash = name.find('/'); slash != std::string::npos)
                (*t)[name.substr(0, slash + 1)] = "";
    auto names_of = [](const Tree& t, bool reversed) {
        std::vector<std::string> names;
        for (const auto& [name, contents] : t)
            names.push_back(name);
        if (reversed)
            std::reverse(names.begin(), names.end());
        return names;
    };
    write_tree_in_order(scratch / "a/old", old_tree, names_of(old_tree, false));
    write_tree_in_order(scratch / "a/new", new_tree, names_of(new_tree, false));
    write_tree_in_order(scratch / "b/old", old_tree, names_of(old_tree, true));
    write_tree_in_order(scratch / "b/new", new_tree, names_of(new_tree, true));

    mode_t saved_umask = umask(022);
    RunResult first = run_program(
        VEYRAND_PACK, scratch.path(), "",
        {"build", "a/old", "a/new", "-o", "SETUP", "--stub", host_stub().string(), "-q"});
    // Past the two seconds of a DOS time, so that the clock would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    umask(077);
    RunResult second = run_program(
        VEYRAND_PACK, "/", "",
        {"build", (scratch / "b/old").string(), (scratch / "b/new").string(), "-o",
         (scratch / "OTHER.EXE").string(), "--stub", host_stub().string(), "-q"});
    umask(saved_umask);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(file_bytes(scratch / "SETUP") == file_bytes(scratch / "OTHER.EXE"));
}

// veyrand-pack started in dir with its error output to a file, for the
// tests that act on it while it runs.
class RunningBuild {
public:
    RunningBuild(const fs::path& dir, const std::vector<std::string>& args)
        : dir_(dir), err_(dir / "build-errors.txt")
    {
        std::vector<std::string> words = {VEYRAND_PACK};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::string cwd = fs::current_path().string();
        fs::current_path(dir);
        posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        fs::current_path(cwd);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Whether the installer's file of its own stands beside SETUP.EXE: the
    // plan is made and the package is being written.
    bool writing() const
    {
        for (const auto& item : fs::directory_iterator(dir_))
            if (item.path().filename().string().starts_with("SETUP.EXE.part-"))
                return true;
        return false;
    }

    // Waits until the package is being written; false when the build ended
    // first.
    bool wait_until_writing() const
    {
        while (!writing()) {
            siginfo_t ended{};
            if (waitid(P_PID, id_t(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                ended.si_pid != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    void signal(int number) const { kill(pid_, number); }

    // The raw wait status, once the build has ended.
    int wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }

    std::string errors() const
    {
        std::ifstream in(err_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path dir_, err_;
    pid_t pid_ = -1;
};

// A pair whose package takes a while to write: a large new file to pack, and
// an updated program whose stream is made while planning.
void write_slow_pair(const fs::path& dir)
{
    writer::Bytes program = application_like(size_t(1) << 20, 6);
    writer::Bytes edited = program;
    edited[5000] ^= 1;
    auto as_text = [](const writer::Bytes& b) { return std::string(b.begin(), b.end()); };
    write_tree(dir / "old", {{"PROG.EXE", as_text(program)}});
    write_tree(dir / "new", {{"PROG.EXE", as_text(edited)},
                             {"DATA.BIN", as_text(application_like(size_t(48) << 20, 7))}});
}

// An interrupt, a termination or a hang-up while the package is written
// leaves neither the installer nor its file of its own behind.
TEST(StreamedPackage, ASignalLeavesNoPartFile)
{
    Scratch scratch;
    write_slow_pair(scratch.path());
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        RunningBuild build(scratch.path(), {"build", "old", "new", "-o", "SETUP.EXE", "-q"});
        ASSERT_TRUE(build.wait_until_writing()) << build.errors();
        build.signal(number);
        int status = build.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
        for (const auto& item : fs::directory_iterator(scratch.path()))
            EXPECT_FALSE(item.path().filename().string().starts_with("SETUP.EXE")) << item.path();
    }
}

// A file changed after the build read it goes in as the version read, and
// the build says so; the installer carries out the update.
TEST(StreamedPackage, AFileChangedAfterItWasReadIsSaid)
{
    Scratch scratch;
    write_slow_pair(scratch.path());
    fs::copy(scratch / "old", scratch / "app", fs::copy_options::recursive);
    Tree wanted = read_tree(scratch / "new");
    RunningBuild build(scratch.path(), {"build", "old", "new", "-o", "SETUP.EXE"});
    ASSERT_TRUE(build.wait_until_writing()) << build.errors();
    // Its stream was made while planning; a new time is a change.
    fs::last_write_time(scratch / "new" / "PROG.EXE", fs::file_time_type::clock::now());
    int status = build.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << build.errors();
    EXPECT_NE(build.errors().find("warning: new/PROG.EXE: changed after the build read it; the "
                                  "installer holds the version read then"),
              std::string::npos)
        << build.errors();
    RunResult run = run_program(scratch / "SETUP.EXE", scratch / "app");
    EXPECT_EQ(run.status, 0) << visible(run.err);
    EXPECT_EQ(read_tree(scratch / "app"), wanted);
}

// An old file cut short and written again, over and over, while builds
// read it: each build ends with a working installer or a refusal that names
// the file, never with a signal.
TEST(StreamedPackage, AFileCutShortWhileReadIsRefusedNeverASignal)
{
    Scratch scratch;
    writer::Bytes program = application_like(size_t(4) << 20, 8);
    writer::Bytes edited = program;
    for (size_t at = 1000; at < edited.size(); at += 300000)
        edited[at] ^= 0x20;
    writer::write_file_bytes(scratch / "program", program);
    write_tree(scratch / "new", {{"PROG.EXE", std::string(edited.begin(), edited.end())}});
    // Newer than the old file however often that is written again.
    fs::last_write_time(scratch / "new" / "PROG.EXE",
                        fs::file_time_type::clock::now() + std::chrono::hours(24));
    fs::create_directories(scratch / "old");
    writer::write_file_bytes(scratch / "old" / "PROG.EXE", program);
    std::jthread rewriter([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // In place: cut to nothing, then the same bytes again.
            fs::resize_file(scratch / "old" / "PROG.EXE", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            writer::write_file_bytes(scratch / "old" / "PROG.EXE", program);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<fs::path> built;
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        fs::path out = scratch / ("SETUP-" + std::to_string(k) + ".EXE");
        RunResult r = run_program(VEYRAND_PACK, scratch.path(), "",
                                  {"build", "old", "new", "-o", out.filename().string(), "-q"});
        ASSERT_NE(r.status, -1) << "ended by a signal";
        if (r.status == 0) {
            built.push_back(out);  // tried below, once the file stays
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("old/PROG.EXE: changed while it was read"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    rewriter.request_stop();
    rewriter.join();
    for (const fs::path& installer : built) {
        SCOPED_TRACE(installer.filename().string());
        fs::remove_all(scratch / "app");
        write_tree(scratch / "app", {{"PROG.EXE", std::string(program.begin(), program.end())}});
        RunResult run = run_program(installer, scratch / "app");
        EXPECT_EQ(run.status, 0) << visible(run.err);
        EXPECT_EQ(read_tree(scratch / "app"), read_tree(scratch / "new"));
    }
}

// The update is written and then its rollback; where the rollback cannot
// be written (here a file size limit where a disk would be full), neither
// goes in place, and the earlier build's pair stays as it was.
TEST(StreamedPackage, AFailedRollbackLeavesTheEarlierPairAsItWas)
{
    Scratch scratch;
    write_tree(scratch / "old", {{"A.TXT", "old\n"}});
    write_tree(scratch / "new", {{"A.TXT", "new\n"}});
    std::vector<std::string> args = {"build",      "old",      "new", "-o",     "SETUP.EXE",
                                     "--rollback", "BACK.EXE", "-q",  "--force"};
    RunResult earlier = run_program(VEYRAND_PACK, scratch.path(), "", args);
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    writer::Bytes update = file_bytes(scratch / "SETUP.EXE"),
                  rollback = file_bytes(scratch / "BACK.EXE");
    // Now the old tree holds a large file that the rollback brings back
    // whole and the update only deletes.
    writer::write_file_bytes(scratch / "old" / "BIG.BIN", random_bytes(400000, 9));
    uintmax_t limit_kib = (update.size() + 100000) / 1024;
    std::vector<std::string> limited = {
        "-c", "ulimit -f " + std::to_string(limit_kib) + "; trap '' XFSZ; exec \"$0\" \"$@\"",
        VEYRAND_PACK};
    limited.insert(limited.end(), args.begin(), args.end());
    RunResult r = run_program("/bin/bash", scratch.path(), "", limited);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write BACK.EXE: file too large; SETUP.EXE was written but not "
                         "put in place, so nothing was replaced"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(file_bytes(scratch / "SETUP.EXE") == update);
    EXPECT_TRUE(file_bytes(scratch / "BACK.EXE") == rollback);
    for (const auto& item : fs::directory_iterator(scratch.path()))
        EXPECT_EQ(item.path().filename().string().find(".part-"), std::string::npos) << item.path();
}

}  // namespace
}  // namespace veyrand::test
