// veyrand-resume-bench [MEGABYTES] [--arm64]: runs cut off in the middle of a large
// update, and the reruns that complete it. For an update of a MEGABYTES
// file (200 by default) in place, once without a backup and once keeping
// a backup the package deletes, the test build of the host installer is
// killed (SIGKILL, as a power cut stops it) at a handful of its DOS calls:
// a quarter, half and three quarters through, while the rebuilt file is
// being written, and then, going back from the run's last call, at the
// first call of each different state the kill leaves, back to the rebuilt
// file complete before the rename sequence: the moved installed file, the
// final rename, the removal of what was moved. After each of these kills
// the installer runs again without faults; it must end with status 0 and
// leave the new version alone in the directory, with no temporary file.
// Prints what each kill left and how long the rerun took; exits 1 when a
// rerun did not complete. With --arm64, the same with the arm64 stub and
// its test build, run under qemu-aarch64 (Debian's qemu-user). With
// --windows, the Windows stub under wine (its prefix in the build tree),
// which has no test build: a whole run is timed, then runs are killed
// (SIGKILL, and wine's server ended with all it runs) at a tenth, a
// quarter, half, three quarters and nine tenths of that time.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "update/temporary_name.h"
#include "writer/installer_file.h"
#include "writer/package_writer.h"

#include "large_update.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

struct Setup {
    const char* what;
    std::string backup;
    uint16_t flags;
};

struct Run {
    int status;  // exit status; -1 when a signal ended it
    double seconds;
};

// The program that runs the stubs: none, or an emulator of their processor.
std::string runner;

Run run(const fs::path& program, const fs::path& dir, const std::string& environment)
{
    std::string command = "cd '" + dir.string() + "' && " + environment + " " + runner + " '" +
                          program.string() + "' >/dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    int raw = std::system(command.c_str());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The shell reports a child ended by a signal as 128 + the signal.
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status >= 128 ? -1 : status, seconds};
}

unsigned long count_calls(const fs::path& stub, const fs::path& dir, const fs::path& log)
{
    fs::remove(log);
    run(stub, dir, "VEYRAND_FAULT_LOG='" + log.string() + "'");
    std::ifstream in(log);
    std::string kind;
    unsigned long n = 0, calls = 0;
    while (in >> kind >> n)
        if (kind == "calls")
            calls = n;
    return calls;
}

std::string temporary_name_of(const EntryRecord& record, const char* part)
{
    char name[DOS_NAME_SIZE];
    write_temporary_name(name, entry_identity(record), part);
    return name;
}

// The names of the entry's own files besides the installed one: its
// backup and its temporary files.
std::set<std::string> names_of_the_entry(const EntryRecord& record)
{
    std::set<std::string> names;
    if (record.backup_name[0] != 0)
        names.insert(record.backup_name);
    for (const char* part : {"TMP", "KPT", "OLD"})
        names.insert(temporary_name_of(record, part));
    return names;
}

// What a kill left in dir, in a few words.
std::string state_of(const fs::path& dir, const EntryRecord& record, uint64_t size)
{
    std::string state;
    fs::path file = dir / "APP.DAT";
    if (!fs::exists(file))
        state = "APP.DAT missing";
    else if (bench::holds_new_version(file, size))
        state = "APP.DAT new";
    else if (bench::holds_old_version(file, size))
        state = "APP.DAT old";
    else
        state = "APP.DAT torn";
    std::set<std::string> own = names_of_the_entry(record);
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name == "APP.DAT")
            continue;
        std::string holds = bench::holds_old_version(entry.path(), size)   ? "old"
                            : bench::holds_new_version(entry.path(), size) ? "new"
                                                                           : "part";
        if (own.count(name))
            state += ", " + name + " " + holds;
        else
            state += ", " + name + " (not the update's)";
    }
    return state;
}

// Empty when dir holds the new version and nothing else.
std::string completion_fault(const fs::path& dir, uint64_t size)
{
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "APP.DAT")
            return entry.path().filename().string() + " left";
    if (!bench::holds_new_version(dir / "APP.DAT", size))
        return "APP.DAT is not the new version";
    return "";
}

}  // namespace

// Runs program under wine, killed as a power cut stops it after seconds.
void run_killed_after(const fs::path& program, const fs::path& dir, double seconds)
{
    std::string server = (fs::path(runner).parent_path() / "wineserver").string();
    std::string command = "cd '" + dir.string() + "' && timeout -s KILL " +
                          std::to_string(seconds) + " " + runner + " '" + program.string() +
                          "' >/dev/null 2>&1; " + server + " -k 2>/dev/null; " + server +
                          " -w 2>/dev/null";
    int raw = std::system(command.c_str());
    (void)raw;
}

int main(int argc, char** argv)
{
    uint64_t megabytes = 200;
    bool arm64 = false, windows = false;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--arm64")
            arm64 = true;
        else if (std::string(argv[i]) == "--windows")
            windows = true;
        else
            megabytes = std::stoull(argv[i]);
    }
    uint64_t size = megabytes * 1000000;
    fs::path bin = fs::path(argv[0]).parent_path();
    std::string stub_name = arm64     ? "veyrand-install-arm64"
                            : windows ? "veyrand-install-windows.exe"
                                      : "veyrand-install";
    fs::path stub = bin / stub_name, faults = bin / (stub_name + "-faults");
    if (arm64)
        runner = "qemu-aarch64";
    if (windows) {
        // wine's prefix and server directory in the build tree, as the tests
        // keep them.
        fs::path build = fs::absolute(bin).parent_path();
        fs::create_directories(build / "wine-temp");
        setenv("WINEPREFIX", (build / "wine").c_str(), 1);
        setenv("TMPDIR", (build / "wine-temp").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        runner = "/usr/lib/wine/wine64";
    }
    printf("%s%s\n", stub.string().c_str(),
           arm64     ? " under qemu-aarch64"
           : windows ? " under wine"
                     : "");
    fs::path work = fs::temp_directory_path() / ("veyrand-resume-" + std::to_string(getpid()));
    fs::path pristine = work / "pristine", app = work / "app";
    fs::create_directories(pristine);
    writer::PackageEntry entry = bench::large_update(size, pristine / "APP.DAT");
    int failures = 0;
    const Setup setups[] = {
        {"in place, no backup", "", 0},
        {"in place, backup deleted", "APP.BAK", PKG_DELETE_BACKUPS},
    };
    for (const Setup& setup : setups) {
        writer::PackageDefinition definition;
        definition.flags = setup.flags;
        definition.entries = {entry};
        writer::set_field(definition.entries[0].record.backup_name, NAME_SIZE, setup.backup);
        writer::Bytes package = build_package(definition);
        fs::path installer = work / (windows ? "INSTALL.EXE" : "INSTALL"),
                 killable = work / "INSTALL-FAULTS";
        writer::write_installer(stub, package, installer);
        if (!windows)
            writer::write_installer(faults, package, killable);
        auto fresh = [&] {
            fs::remove_all(app);
            fs::create_directories(app);
            fs::copy_file(pristine / "APP.DAT", app / "APP.DAT");
        };
        fresh();
        if (windows) {
            Run whole = run(installer, app, "");
            printf("%s: update of %.0f MB, a whole run %.2f s (status %d)\n", setup.what,
                   size / 1e6, whole.seconds, whole.status);
            for (double fraction : {0.1, 0.25, 0.5, 0.75, 0.9}) {
                fresh();
                run_killed_after(installer, app, whole.seconds * fraction);
                std::string left = state_of(app, definition.entries[0].record, size);
                Run rerun = run(installer, app, "");
                std::string fault = rerun.status != 0 ? "status " + std::to_string(rerun.status)
                                                      : completion_fault(app, size);
                printf("  killed at %.0f%% of the run (%.2f s): %s\n    rerun: %s in %.2f s\n",
                       fraction * 100, whole.seconds * fraction, left.c_str(),
                       fault.empty() ? "complete" : ("FAILED, " + fault).c_str(), rerun.seconds);
                failures += !fault.empty();
            }
            continue;
        }
        unsigned long calls = count_calls(killable, app, work / "calls.log");
        printf("%s: update of %.0f MB, %lu DOS calls\n", setup.what, size / 1e6, calls);
        auto kill_and_rerun = [&](unsigned long point, const std::string& left) {
            Run rerun = run(installer, app, "");
            std::string fault = rerun.status != 0 ? "status " + std::to_string(rerun.status)
                                                  : completion_fault(app, size);
            printf("  killed at call %lu: %s\n    rerun: %s in %.2f s\n", point, left.c_str(),
                   fault.empty() ? "complete" : ("FAILED, " + fault).c_str(), rerun.seconds);
            failures += !fault.empty();
        };
        for (unsigned long point : {calls / 4, calls / 2, calls * 3 / 4}) {
            fresh();
            run(killable, app, "VEYRAND_FAULT=kill:" + std::to_string(point));
            kill_and_rerun(point, state_of(app, definition.entries[0].record, size));
        }
        // Back from the end: the report, the rename sequence, the rebuilt
        // file complete under its temporary name.
        const std::string before_renames = "APP.DAT old, " +
                                           temporary_name_of(definition.entries[0].record, "TMP") +
                                           " new";
        std::string previous;
        for (unsigned long point = calls; point > calls / 2 && previous != before_renames;
             point--) {
            fresh();
            run(killable, app, "VEYRAND_FAULT=kill:" + std::to_string(point));
            std::string left = state_of(app, definition.entries[0].record, size);
            if (left != previous)
                kill_and_rerun(point, left);
            previous = left;
        }
    }
    fs::remove_all(work);
    if (failures > 0)
        printf("%d reruns did not complete\n", failures);
    return failures > 0 ? 1 : 0;
}
