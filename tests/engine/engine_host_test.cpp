// The update engine on the host only: platform calls forced to fail by the
// test build of the stub, file times, a backup name from the root, and the
// parent directory, none of which the shared scenarios can show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "support/update_fixtures.h"
#include "update/target_writer.h"

namespace veyrand::test {
namespace {

fs::path faults_stub() { return VEYRAND_FAULTS_STUB; }

struct Outcome {
    RunResult run;
    Tree after;
    std::map<std::string, unsigned long> calls;  // platform calls of each kind
};

// Runs the package on before with the test stub, failing the call that
// fault names ("kind:N", or empty for none).
Outcome run_with_fault(const writer::PackageDefinition& definition, const Tree& before,
                       const std::string& fault, const std::set<std::string>& read_only = {})
{
    Scratch scratch;
    fs::path installer = scratch / "INSTALL";
    writer::write_installer(faults_stub(), build_package(definition), installer);
    fs::path app = scratch / "app";
    write_tree(app, before);
    for (const std::string& name : read_only)
        set_read_only(app / name, true);
    fs::path log = scratch / "calls.log";
    setenv("VEYRAND_FAULT", fault.c_str(), 1);
    setenv("VEYRAND_FAULT_LOG", log.c_str(), 1);
    Outcome outcome;
    outcome.run = run_program(installer, app);
    unsetenv("VEYRAND_FAULT");
    unsetenv("VEYRAND_FAULT_LOG");
    outcome.after = read_tree(app);
    std::ifstream in(log);
    std::string kind;
    unsigned long count;
    while (in >> kind >> count)
        outcome.calls[kind] = count;
    return outcome;
}

// The spinner of an output that turns it steps times.
std::string spinner_glyphs(size_t steps)
{
    const char* frames[] = {"|\b", "/\b", "-\b", "\\\b"};
    std::string text;
    for (size_t k = 0; k < steps; k++)
        text += frames[k % 4];
    return text;
}

// ---- Forced failures of an update --------------------------------------------------

// An output of two writes: put_byte writes one full buffer, flush_output
// the last 904 bytes.
const size_t TWO_WRITES = OUTPUT_BUFFER_SIZE + 904;
const std::string two_writes_spinner = spinner_glyphs((TWO_WRITES - 1) / 4096);

// BIG.DAT of 5000 bytes rebuilt into TWO_WRITES bytes.
writer::PackageDefinition big_update(Kept kept = {})
{
    Update u;
    u.target = "BIG.DAT";
    u.old_file = pattern(5000, 1);
    u.new_file = pattern(TWO_WRITES, 2);
    u.kept = kept;
    u.delta = cat({insert(u.new_file), END});
    if (kept.length != 0) {
        // The kept bytes come from the installed file.
        u.new_file.replace(kept.new_offset, kept.length,
                           u.old_file.substr(kept.old_offset, kept.length));
    }
    writer::PackageDefinition definition;
    definition.entries = {entry_of(u)};
    return definition;
}

const Tree big_before = {{"BIG.DAT", pattern(5000, 1)}};

std::string failed_update_console(const std::string& verdict = CORRUPT)
{
    return complete_run(verifying("BIG.DAT") + updating("BIG.DAT") + verdict,
                        summary(0, 0, 0, 0, 0, 0, {"BIG.DAT"}));
}

TEST(EngineFaults, FaultFreeRunsOfTheFixturesSucceed)
{
    // The call counts the other tests rely on.
    Outcome plain = run_with_fault(big_update(), big_before, "");
    EXPECT_EQ(visible(plain.run.err),
              visible(complete_run(verifying("BIG.DAT") + updating("BIG.DAT") + OK,
                                   summary(0, 0, 0, 0, 1, 0))));
    EXPECT_EQ(plain.after, (Tree{{"BIG.DAT", pattern(TWO_WRITES, 2)}}));
    EXPECT_EQ(plain.calls["open"], 3u);  // the installer itself, identify, rebuild
    EXPECT_EQ(plain.calls["create"], 1u);
    EXPECT_EQ(plain.calls["write"], 2u);
    EXPECT_EQ(plain.calls["rename"],
              2u);  // no backup: the installed file aside, the rebuilt file in

    Outcome kept = run_with_fault(big_update({100, 3000, 600}), big_before, "");
    EXPECT_EQ(kept.run.status, 0) << visible(kept.run.err);
    EXPECT_EQ(kept.calls["create"], 2u);  // kept copy, output
    EXPECT_EQ(kept.calls["write"], 6u);   // 512 + 88 saved, two put, 512 + 88 restored
}

TEST(EngineFaults, WriteThatFailsFailsTheUpdate)
{
    // Output writes, and with a kept region the writes of the kept copy and
    // of its bytes into the output: each failure leaves the installed file
    // untouched and no temporary file behind.
    struct Case {
        Kept kept;
        const char* fault;
        std::string spinner;
    };
    const Case cases[] = {
        {{}, "write_short:1", two_writes_spinner},
        {{}, "write_error:1", two_writes_spinner},
        {{}, "write_short:2", two_writes_spinner},
        {{}, "write_error:2", two_writes_spinner},
        {{100, 3000, 600}, "write_short:1", ""},  // saving the kept region
        {{100, 3000, 600}, "write_error:2", ""},
        {{100, 3000, 600}, "write_short:3", two_writes_spinner},  // the output
        {{100, 3000, 600}, "write_error:5", two_writes_spinner},  // restoring the kept region
        {{100, 3000, 600}, "write_short:6", two_writes_spinner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + std::string(c.kept.length ? " with kept region" : ""));
        Outcome o = run_with_fault(big_update(c.kept), big_before, c.fault);
        EXPECT_EQ(visible(o.run.err), visible(failed_update_console()));
        EXPECT_EQ(visible(o.run.out), visible(c.spinner));
        EXPECT_EQ(o.run.status, RESULT_COMPLETE_WITH_FAILURES);
        EXPECT_EQ(o.after, big_before);
    }
}

TEST(EngineFaults, FileThatCannotBeCreatedOrOpenedFailsTheUpdate)
{
    struct Case {
        Kept kept;
        const char* fault;
        const char* verdict;
    };
    const Case cases[] = {
        {{}, "create:1", ""},                // the output
        {{100, 3000, 600}, "create:1", ""},  // the kept copy
        {{100, 3000, 600}, "create:2", ""},  // the output, after the kept copy
        {{}, "open:3", ""},                  // the installed file, for the rebuild
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + std::string(c.kept.length ? " with kept region" : ""));
        Outcome o = run_with_fault(big_update(c.kept), big_before, c.fault);
        EXPECT_EQ(visible(o.run.err), visible(failed_update_console()));
        EXPECT_EQ(visible(o.run.out), "");
        EXPECT_EQ(o.run.status, RESULT_COMPLETE_WITH_FAILURES);
        EXPECT_EQ(o.after, big_before);
    }

    // A file that is listed but cannot be opened for identification is
    // present and of no usable version.
    Outcome listed = run_with_fault(big_update(), big_before, "open:2");
    EXPECT_EQ(visible(listed.run.err),
              visible(complete_run(verifying("BIG.DAT") + INVALID,
                                   summary(0, 0, 0, 0, 0, 0, {"BIG.DAT"}))));
    EXPECT_EQ(listed.after, big_before);
}

TEST(EngineFaults, InstalledFileThatCannotBeMeasuredOrReadIsNoVersion)
{
    // The engine's calls of each kind come last in the run: identification
    // seeks twice and reads 4096 + 904 bytes, and so does the rebuild,
    // which copies most of the installed file.
    Update u;
    u.target = "BIG.DAT";
    u.old_file = pattern(5000, 1);
    u.new_file = u.old_file.substr(0, 4500) + pattern(500, 2);
    u.delta = cat({copy_extended(4500), insert(pattern(500, 2)), END});
    writer::PackageDefinition definition;
    definition.entries = {entry_of(u)};
    Outcome clean = run_with_fault(definition, big_before, "");
    ASSERT_EQ(clean.after, (Tree{{"BIG.DAT", u.new_file}}));
    unsigned long seeks = clean.calls["seek"];
    unsigned long reads = clean.calls["read"];
    const std::string invalid = complete_run(verifying("BIG.DAT") + INVALID,
                                             summary(0, 0, 0, 0, 0, 0, {"BIG.DAT"}));
    struct Case {
        std::string fault;
        std::string console;
    };
    const Case cases[] = {
        {"seek:" + std::to_string(seeks - 1), invalid},  // measuring its length
        {"seek:" + std::to_string(seeks), invalid},      // back to its start
        {"read:" + std::to_string(reads - 3), invalid},  // identification
        {"read:" + std::to_string(reads - 2), invalid},
        {"read:" + std::to_string(reads - 1), failed_update_console()},  // the rebuild
        {"read:" + std::to_string(reads), failed_update_console()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Outcome o = run_with_fault(definition, big_before, c.fault);
        EXPECT_EQ(visible(o.run.err), visible(c.console));
        EXPECT_EQ(o.after, big_before);
    }
}

TEST(EngineFaults, FinalRenameThatFailsIsNoSuccess)
{
    // The last rename moves the rebuilt file onto new_name, after the
    // installed file's move to its backup name or aside. When it fails,
    // every file goes back under its own name and the rebuilt file goes.
    struct Case {
        const char* backup;
        uint16_t flags;
        const char* fault;
    };
    const Case cases[] = {
        // Backup, rebuilt file: once the installed file has gone to its
        // backup nothing more moves aside.
        {"BIG.BAK", 0, "rename:2"},
        {"BIG.BAK", PKG_DELETE_BACKUPS, "rename:2"},
        {"", 0, "rename:2"},  // aside, rebuilt file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("backup '") + c.backup + "' flags " + std::to_string(c.flags));
        writer::PackageDefinition definition = big_update();
        definition.flags = c.flags;
        writer::set_field(definition.entries[0].record.backup_name, NAME_SIZE, c.backup);
        Outcome o = run_with_fault(definition, big_before, c.fault);
        EXPECT_EQ(visible(o.run.err), visible(failed_update_console()));
        EXPECT_EQ(o.run.status, RESULT_COMPLETE_WITH_FAILURES);
        EXPECT_EQ(o.after, big_before);
    }
}

// ---- Forced failures of an add entry ---------------------------------------------------

TEST(EngineFaults, FailedAdditionKeepsWhatStoodUnderTheName)
{
    const std::string data = pattern(TWO_WRITES, 4);
    writer::PackageDefinition definition;
    definition.entries = {add_entry("NEW.DAT", data)};
    const std::string failed = complete_run(verifying("NEW.DAT") + adding("NEW.DAT") + ADD_FAILED,
                                            summary(0, 0, 0, 0, 0, 0, {"NEW.DAT"}));
    const Tree before = {{"NEW.DAT", "keep me"}};
    for (const char* fault : {"write_short:1", "write_error:1", "write_error:2", "create:1"}) {
        SCOPED_TRACE(fault);
        Outcome o = run_with_fault(definition, before, fault);
        EXPECT_EQ(visible(o.run.err), visible(failed));
        EXPECT_EQ(o.run.status, RESULT_COMPLETE_WITH_FAILURES);
        EXPECT_EQ(o.after, before);
    }

    // An empty new file that cannot be created is no success either.
    writer::PackageDefinition empty;
    empty.entries = {add_entry("EMPTY.DAT", "")};
    Outcome o = run_with_fault(empty, {}, "create:1");
    EXPECT_EQ(visible(o.run.err),
              visible(complete_run(verifying("EMPTY.DAT") + adding("EMPTY.DAT") + ADD_FAILED,
                                   summary(0, 0, 0, 0, 0, 0, {"EMPTY.DAT"}))));
    EXPECT_EQ(o.after, Tree{});
}

TEST(EngineFaults, FailedRenameOfANewFile)
{
    // A file under the name moves aside first and comes back when the new
    // file cannot take its place; the new file goes either way.
    writer::PackageDefinition definition;
    definition.entries = {add_entry("NEW.DAT", "fresh")};
    const std::string failed = complete_run(verifying("NEW.DAT") + adding("NEW.DAT") + ADD_FAILED,
                                            summary(0, 0, 0, 0, 0, 0, {"NEW.DAT"}));
    struct Case {
        Tree before;
        const char* fault;
    };
    const Case cases[] = {
        {{{"NEW.DAT", "stale"}}, "rename:1"},  // the move aside: the name stays taken
        {{{"NEW.DAT", "stale"}}, "rename:2"},  // the new file's rename, after the move aside
        {{}, "rename:2"},                      // nothing to move aside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + std::string(c.before.empty() ? "" : " over a file"));
        Outcome o = run_with_fault(definition, c.before, c.fault);
        EXPECT_EQ(visible(o.run.err), visible(failed));
        EXPECT_EQ(o.after, c.before);
    }
}

// ---- A disk that fills up ------------------------------------------------------------------

// A small file system of its own, where root may mount one.
class SmallDisk {
public:
    SmallDisk(const fs::path& dir, const std::string& size) : dir_(dir)
    {
        fs::create_directories(dir);
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path dir_;
    bool mounted_ = false;
};

TEST(EngineHost, FullDiskFailsTheEntryAndKeepsTheInstalledFile)
{
    Scratch scratch;
    fs::path app = scratch / "app";
    SmallDisk disk(app, "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const size_t size = 100000;  // more than the disk holds
    Update u;
    u.target = "BIG.DAT";
    u.old_file = pattern(16384, 1);
    u.new_file = pattern(size, 2);
    u.delta = cat({insert(u.new_file), END});
    writer::PackageDefinition definition;
    definition.entries = {entry_of(u), add_entry("NEW.DAT", pattern(size, 3))};
    fs::path installer = make_installer(definition, scratch / "INSTALL");
    write_tree(app, {{"BIG.DAT", u.old_file}, {"NEW.DAT", "keep me"}});
    RunResult run = run_program(installer, app);
    EXPECT_EQ(visible(run.err),
              visible(complete_run(verifying("BIG.DAT") + updating("BIG.DAT") + CORRUPT +
                                       verifying("NEW.DAT") + adding("NEW.DAT") + ADD_FAILED,
                                   summary(0, 0, 0, 0, 0, 0, {"BIG.DAT", "NEW.DAT"}))));
    // Every buffer is still pushed out, and turns the spinner, after the
    // disk is full.
    const size_t steps = (size - 1) / 4096;
    EXPECT_EQ(visible(run.out), visible(spinner_glyphs(steps) + spinner_glyphs(steps)));
    EXPECT_EQ(run.status, RESULT_COMPLETE_WITH_FAILURES);
    EXPECT_EQ(read_tree(app), (Tree{{"BIG.DAT", u.old_file}, {"NEW.DAT", "keep me"}}));
}

// ---- Every single failure ------------------------------------------------------------------

// Whatever one platform call fails, the user keeps a file: the old version
// stays under its name unless the console says the update succeeded, and
// success means the new version is in place.
TEST(EngineFaults, NoSingleFailureLosesTheFileOrClaimsFalseSuccess)
{
    const std::string old_file = pattern(5000, 1);
    const std::string new_file = [&] {
        std::string f = pattern(TWO_WRITES, 2);
        f.replace(3000, 600, old_file.substr(100, 600));
        return f;
    }();
    writer::PackageDefinition update = big_update({100, 3000, 600});
    writer::set_field(update.entries[0].record.backup_name, NAME_SIZE, "BIG.BAK");
    writer::PackageDefinition add;
    add.entries = {add_entry("BIG.DAT", new_file)};

    const char* kinds[] = {"open", "create", "read",   "write_short", "write_error",
                           "seek", "close",  "delete", "rename",      "set_time"};
    for (const writer::PackageDefinition* definition : {&update, &add}) {
        Outcome clean = run_with_fault(*definition, big_before, "");
        ASSERT_EQ(clean.run.status, 0) << visible(clean.run.err);
        for (const char* kind : kinds) {
            std::string counted = std::string(kind).rfind("write", 0) == 0 ? "write" : kind;
            for (unsigned long n = 1; n <= clean.calls[counted]; n++) {
                std::string fault = std::string(kind) + ":" + std::to_string(n);
                SCOPED_TRACE((definition == &add ? "add " : "update ") + fault);
                Outcome o = run_with_fault(*definition, big_before, fault);
                // A failed read of the message block leaves the console
                // without its texts; the files must still be sound.
                bool texts_shown = o.run.err.rfind(title_lines(), 0) == 0;
                bool success = o.run.err.find(OK) != std::string::npos;
                auto installed = o.after.find("BIG.DAT");
                bool is_old = installed != o.after.end() && installed->second == old_file;
                bool is_new = installed != o.after.end() && installed->second == new_file;
                if (success) {
                    EXPECT_TRUE(is_new);
                } else if (!is_old && !(is_new && !texts_shown)) {
                    // Only a file that failed to move leaves the new
                    // version under a temporary name.
                    bool kept_somewhere = false;
                    for (const auto& [name, content] : o.after)
                        kept_somewhere |= is_temporary_name(name) && content == new_file;
                    EXPECT_TRUE(kept_somewhere) << visible(o.run.err);
                }
                for (const auto& [name, content] : o.after)
                    EXPECT_TRUE(name == "BIG.DAT" || name == "BIG.BAK" || is_temporary_name(name))
                        << name;
            }
        }
    }
}

// ---- File times ---------------------------------------------------------------------------------

// 2001-02-03 04:05:06 in the packed DOS forms.
const uint16_t DOS_DATE = (21 << 9) | (2 << 5) | 3;
const uint16_t DOS_TIME = (4 << 11) | (5 << 5) | (6 / 2);

time_t stamped_time()
{
    struct tm t = {};
    t.tm_year = 101;
    t.tm_mon = 1;
    t.tm_mday = 3;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    return timegm(&t);
}

time_t modified(const fs::path& file)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return -1;
    return st.st_mtime;
}

void set_modified(const fs::path& file, time_t when)
{
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(EngineHost, WrittenAndUpToDateFilesTakeTheEntrysTime)
{
    for (uint8_t set_times : {1, 0}) {
        SCOPED_TRACE("set_file_times " + std::to_string(set_times));
        writer::PackageDefinition definition;
        definition.set_file_times = set_times;
        Update rebuilt;
        rebuilt.target = "REBUILT.DAT";
        rebuilt.old_file = "old";
        rebuilt.new_file = "new";
        rebuilt.delta = cat({insert("new"), END});
        Update current = rebuilt;
        current.target = "CURRENT.DAT";
        Update locked = rebuilt;
        locked.target = "LOCKED.DAT";
        for (Update* u : {&rebuilt, &current, &locked}) {
            writer::PackageEntry e = entry_of(*u);
            e.record.file_date = DOS_DATE;
            e.record.file_time = DOS_TIME;
            definition.entries.push_back(e);
        }
        for (const char* name : {"ADDED.DAT", "PRESENT.DAT"}) {
            writer::PackageEntry e = add_entry(name, "added");
            e.record.file_date = DOS_DATE;
            e.record.file_time = DOS_TIME;
            definition.entries.push_back(e);
        }
        Scratch scratch;
        fs::path installer = make_installer(definition, scratch / "INSTALL");
        fs::path app = scratch / "app";
        write_tree(app, {{"REBUILT.DAT", "old"},
                         {"CURRENT.DAT", "new"},
                         {"LOCKED.DAT", "new"},
                         {"PRESENT.DAT", "added"}});
        const time_t earlier = stamped_time() + 86400 * 365;
        for (const char* name : {"REBUILT.DAT", "CURRENT.DAT", "LOCKED.DAT", "PRESENT.DAT"})
            set_modified(app / name, earlier);
        set_read_only(app / "LOCKED.DAT", true);
        RunResult run = run_program(installer, app);
        ASSERT_EQ(run.status, 0) << visible(run.err);
        const time_t stamp = stamped_time();
        // A read-only file cannot be opened for writing and keeps its time.
        EXPECT_EQ(modified(app / "LOCKED.DAT"), earlier);
        if (set_times) {
            for (const char* name : {"REBUILT.DAT", "CURRENT.DAT", "ADDED.DAT", "PRESENT.DAT"})
                EXPECT_EQ(modified(app / name), stamp) << name;
        } else {
            EXPECT_EQ(modified(app / "CURRENT.DAT"), earlier);
            EXPECT_EQ(modified(app / "PRESENT.DAT"), earlier);
            // The rebuilt file keeps the time it was written at.
            EXPECT_NE(modified(app / "REBUILT.DAT"), stamp);
            EXPECT_NE(modified(app / "REBUILT.DAT"), earlier);
        }
    }
}

// ---- Names that only the host can give
// ------------------------------------------------------------

std::string dos_path(const fs::path& path)
{
    std::string text = path.string();
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

TEST(EngineHost, BackupNameFromTheRootIsNotPrefixed)
{
    Scratch scratch;
    fs::path saved = scratch / "saved";
    fs::create_directory(saved);
    std::string backup = dos_path(saved / "K.BAK");
    ASSERT_LT(backup.size(), NAME_SIZE);
    writer::PackageDefinition definition;
    definition.flags = PKG_SEARCH_SUBDIRS;
    Update u;
    u.target = "K.TXT";
    u.backup = backup;
    u.old_file = "old";
    u.new_file = "new";
    u.delta = cat({insert("new"), END});
    definition.entries = {entry_of(u)};
    fs::path installer = make_installer(definition, scratch / "INSTALL");
    fs::path app = scratch / "app";
    write_tree(app, {{"SUB/K.TXT", "old"}});
    RunResult run = run_program(installer, app);
    EXPECT_EQ(visible(run.err),
              visible(complete_run(verifying("K.TXT") + updating("SUB\\K.TXT") + OK,
                                   summary(0, 0, 0, 0, 1, 0))));
    EXPECT_EQ(read_tree(app), (Tree{{"SUB/", ""}, {"SUB/K.TXT", "new"}}));
    EXPECT_EQ(read_tree(saved), (Tree{{"K.BAK", "old"}}));
}

TEST(EngineHost, ParentDirectoryIsNeverSearched)
{
    // The old version lies in the directory above; ".." is listed but not
    // entered.
    Scratch scratch;
    writer::PackageDefinition definition;
    definition.flags = PKG_SEARCH_SUBDIRS;
    Update u;
    u.target = "UP.TXT";
    u.old_file = "old";
    u.new_file = "new";
    u.delta = cat({insert("new"), END});
    definition.entries = {entry_of(u)};
    fs::path installer = make_installer(definition, scratch / "INSTALL");
    write_tree(scratch.path(), {{"UP.TXT", "old"}});
    fs::path app = scratch / "app";
    write_tree(app, {{"SUB/", ""}});
    RunResult run = run_program(installer, app);
    EXPECT_EQ(visible(run.err), visible(complete_run(verifying("UP.TXT") + NOT_FOUND,
                                                     summary(0, 0, 0, 0, 0, 0, {"UP.TXT"}))));
    EXPECT_EQ(read_tree(scratch.path())["UP.TXT"], "old");
}

}  // namespace
}  // namespace veyrand::test
