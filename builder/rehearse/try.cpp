// A rehearsal of an installer on a scratch copy of the old version: run as
// its user would run it, its console shown in the order it was written, and
// the tree it leaves compared with the new version by bytes and DOS times.
#include "rehearse/try.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dosbox/dosbox_runner.h"
#include "format/records.h"
#include "freedos/fat_disk.h"
#include "freedos/freedos_runner.h"
#include "inputs/tree.h"
#include "inspect/check.h"
#include "inspect/outside_entries.h"
#include "inspect/package_view.h"
#include "names/shown_name.h"
#include "plan/limits.h"
#include "rehearse/dos_machine.h"
#include "rehearse/rehearsal_system.h"
#include "rehearse/tree_comparison.h"
#include "rehearse/tree_copy.h"
#include "report/refusal.h"
#include "system/local_system.h"
#include "system/process.h"

namespace veyrand::rehearse {

namespace fs = std::filesystem;

namespace {

// A fresh directory under the temporary directory, removed with everything
// in it when the rehearsal ends.
class ScratchSpace {
public:
    ScratchSpace() : path_(make_scratch_directory()) {}
    ~ScratchSpace()
    {
        if (path_.empty())
            return;
        // A directory left without its write bit would keep its entries, and
        // Windows removes no read-only file.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
             it.increment(ec))
            if (!it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchSpace(const ScratchSpace&) = delete;
    ScratchSpace& operator=(const ScratchSpace&) = delete;
    const fs::path& path() const { return path_; }
    // Left where it is, as the user asked to keep the result.
    void leave() { path_.clear(); }

private:
    fs::path path_;
};

// A signal that ends the program came while the rehearsal ran; what it
// made goes before the program ends by it.
struct Stopped {
    int signal;
};

void stop_if_signalled()
{
    if (int signal = stop_signal(); signal != 0)
        throw Stopped{signal};
}

// The signals that end the program are caught while the rehearsal runs.
class StopSignalsCaught {
public:
    StopSignalsCaught() { catch_stop_signals(); }
    ~StopSignalsCaught() { release_stop_signals(); }
    StopSignalsCaught(const StopSignalsCaught&) = delete;
    StopSignalsCaught& operator=(const StopSignalsCaught&) = delete;
};

// While the installer runs, an interrupt typed at the keyboard is the
// installer's alone.
class KeyboardInterruptsLeftToInstaller {
public:
    KeyboardInterruptsLeftToInstaller() { leave_keyboard_interrupts_to_installer(); }
    ~KeyboardInterruptsLeftToInstaller() { take_keyboard_interrupts_back(); }
    KeyboardInterruptsLeftToInstaller(const KeyboardInterruptsLeftToInstaller&) = delete;
    KeyboardInterruptsLeftToInstaller& operator=(const KeyboardInterruptsLeftToInstaller&) = delete;
};

// Where the installer ran, and how it ended.
struct Rehearsal {
    fs::path tree;
    int status = -1;
    // DOSBox answers a request to set a file's time without setting it, so
    // the times of a run there tell nothing about the installer.
    bool times_kept = true;
};

void say(const std::string& text) { std::cout << text << std::flush; }

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The console's bytes are code page 437, shown as the user's screen shows
// them, after what the rehearsal itself has said.
void show_console(std::string_view bytes)
{
    std::cout.flush();
    show_dos_console(bytes);
}

// Files of the copy that the run will replace or delete without knowing
// them, named before it runs: they are of neither version, so the
// comparison with the new version would not tell of them. A copy that already holds
// the update is said to, as its summary's counts would not tell.
void name_replaced_backups(const fs::path& installer, const fs::path& tree)
{
    inspect::CheckReport report = inspect::check_installed(fs::absolute(installer), tree);
    say(report.outside);
    for (const std::string& replaced : report.replaced_files)
        say(replaced + ".\n");
    if (report.nothing_to_do)
        say(inspect::NOTHING_TO_DO);
}

// The program that runs installer on this machine, with the installer
// among its arguments where that program is an emulator of the stub's
// machine; refused where none is at hand.
system::ProcessLaunch host_launch(const fs::path& installer, const inputs::Stub* stub)
{
    system::ProcessLaunch launch;
    launch.program = fs::absolute(installer);
    if (stub == nullptr || stub->native == this_machine())
        return launch;
    // wine is often not on PATH: Debian's wine64 keeps it in its own folder.
    bool wine = std::string_view(stub->emulator) == "wine";
    std::optional<fs::path> emulator = wine ? find_wine() : system::find_on_path(stub->emulator);
    if (!emulator)
        throw report::Refusal(installer.string() + " is for " + stub->platform +
                              ", and this machine is " + this_machine() + ": its rehearsal needs " +
                              stub->emulator + " (" + stub->emulator_package + ")");
    launch.args = {launch.program.string()};
    launch.program = *emulator;
    // wine's own messages stay off the installer's console.
    if (wine)
        launch.environment.push_back("WINEDEBUG=-all");
    return launch;
}

// Each runs o.installer in a copy of o.old_dir, told as a copy of `copied`.
Rehearsal rehearse_on_host(const TryOptions& o, const fs::path& scratch, const std::string& copied,
                           const inputs::Stub* stub)
{
    Rehearsal r{scratch / "app"};
    check_host_installer(o.installer);
    system::ProcessLaunch launch = host_launch(o.installer, stub);
    copy_tree(o.old_dir, r.tree, stop_if_signalled);
    name_replaced_backups(o.installer, r.tree);
    launch.directory = r.tree;
    if (o.input)
        launch.input = fs::absolute(*o.input);
    launch.environment = host_console_environment();
    say("Running " + o.installer.string() +
        (launch.args.empty() ? "" : " under " + launch.program.filename().string()) +
        " in a copy of " + copied + ":\n\n");
    std::cout.flush();
    system::ProcessEnd end = system::run_process(launch, show_host_console);
    stop_if_signalled();
    if (!end.started)
        throw report::Refusal("cannot run " + o.installer.string() + ": " + end.problem);
    r.status = end.status;
    return r;
}

// How long a run on the DOS machine may take before it is ended.
constexpr std::chrono::seconds MACHINE_TIME_LIMIT{600};

// What a tree holds in files: how many, their bytes and the largest.
struct TreeSize {
    size_t files = 0;
    uint64_t bytes = 0;
    uint64_t largest = 0;
    std::string largest_name;
};

TreeSize size_of_tree(const fs::path& root)
{
    TreeSize size;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.is_symlink())
            continue;
        uint64_t bytes = e.file_size();
        size.files++;
        size.bytes += bytes;
        if (bytes > size.largest) {
            size.largest = bytes;
            size.largest_name = e.path().lexically_relative(root).generic_string();
        }
    }
    return size;
}

// Refuses the trees or the installer where they cannot go on the DOS
// machine, naming the limit they pass. MS-DOS keeps no file past what
// FAT16 holds, and the disks try makes for FreeDOS have a size of their own.
void check_machine_limits(rehearse::Machine machine, const TryOptions& o)
{
    std::vector<fs::path> trees = {o.old_dir};
    if (o.new_dir)
        trees.push_back(*o.new_dir);
    uint64_t disk = freedos::partition_bytes();
    for (const fs::path& tree : trees) {
        TreeSize size = size_of_tree(tree);
        if (size.largest > plan::DOS_FILE_SIZE_MAX)
            throw report::Refusal(names::shown_name((tree / size.largest_name).string()) + " is " +
                                  std::to_string(size.largest) +
                                  " bytes; MS-DOS keeps at most 2 GiB - 1 (" +
                                  std::to_string(plan::DOS_FILE_SIZE_MAX) +
                                  " bytes) in a file, so no DOS can hold it");
        if (machine == rehearse::Machine::freedos && size.bytes > disk)
            throw report::Refusal(
                tree.string() + " holds " + std::to_string(size.bytes) +
                " bytes of files, more than the " + std::to_string(disk) +
                "-byte disk try makes for FreeDOS holds; rehearse it under DOSBox "
                "(--dos dosbox)");
    }
    uint64_t installer = fs::file_size(o.installer);
    if (installer > plan::DOS_FILE_SIZE_MAX)
        throw report::Refusal(o.installer.string() + " is " + std::to_string(installer) +
                              " bytes; MS-DOS keeps at most 2 GiB - 1 (" +
                              std::to_string(plan::DOS_FILE_SIZE_MAX) + " bytes) in a file");
    if (machine == rehearse::Machine::freedos && installer > disk)
        throw report::Refusal(o.installer.string() + " is " + std::to_string(installer) +
                              " bytes, more than the " + std::to_string(disk) +
                              "-byte disk try makes for FreeDOS holds; rehearse it under DOSBox "
                              "(--dos dosbox)");
}

// What the rehearsal is doing, told on the error output as each long step
// of a run on the DOS machine begins, so that a large tree is not minutes
// of silence.
void tell_step(const std::string& text) { std::cerr << "veyrand-pack: " << text << "\n"; }

// Refuses the run on the DOS machine where it gave no exit status, saying
// how it ended.
void check_machine_end(rehearse::Machine machine, dos::End end, const dos::Batch& batch,
                       const dos::Console& console)
{
    std::string title = rehearse::machine_title(machine);
    switch (end) {
    case dos::End::not_installed:
        throw report::Refusal(rehearse::machine_missing(machine));
    case dos::End::not_started:
        throw report::Refusal(title + " could not be started: " + batch.machine_output());
    case dos::End::timed_out:
        throw report::Refusal(title + " did not finish within " +
                              std::to_string(MACHINE_TIME_LIMIT.count()) +
                              " seconds, the time try gives a run, and was ended");
    case dos::End::finished:
        break;
    }
    if (console.status < 0)
        throw report::Refusal("the installer did not start on " + title + "; it said:\n" +
                              batch.machine_output());
}

// What a rehearsal on the machine needs besides the installer; refused
// when something is missing.
rehearse::MachineFiles machine_files(rehearse::Machine machine, const TryOptions& o)
{
    if (!rehearse::machine_installed(machine))
        throw report::Refusal(rehearse::machine_missing(machine));
    rehearse::MachineFiles files;
    std::optional<fs::path> helper = dosbox::find_helper(system::own_directory());
    if (!helper)
        throw report::Refusal("DOSRUN.EXE, which runs MS-DOS installers for try, is not beside "
                              "veyrand-pack nor in lib/veyrand/");
    files.helper = *helper;
    if (machine == rehearse::Machine::freedos) {
        std::optional<fs::path> floppy = o.freedos_image
                                             ? o.freedos_image
                                             : freedos::find_boot_floppy(system::own_directory());
        if (!floppy)
            throw report::Refusal(
                "the FreeDOS boot floppy is not in freedos/ beside veyrand-pack nor "
                "in lib/veyrand/freedos/; give one with --freedos-image");
        files.boot_floppy = *floppy;
    }
    return files;
}

Rehearsal rehearse_on_dos(const TryOptions& o, const fs::path& scratch, rehearse::Machine machine,
                          const std::string& copied)
{
    Rehearsal r;
    // DOSBox answers a request to set a file's time without setting it;
    // FreeDOS sets it.
    r.times_kept = machine == rehearse::Machine::freedos;
    check_machine_limits(machine, o);
    rehearse::MachineFiles files = machine_files(machine, o);
    std::unique_ptr<dos::Batch> batch = rehearse::make_batch(machine, scratch / "dos", files);
    batch->set_time_limit(MACHINE_TIME_LIMIT);
    dos::Run run;
    if (o.input)
        run.input = read_bytes(*o.input);
    run.one_console = true;
    size_t index = batch->add(run);
    r.tree = batch->tree_path(index);
    TreeSize old_size = size_of_tree(o.old_dir);
    tell_step("copying " + o.old_dir.string() + " (" + std::to_string(old_size.files) + " files, " +
              std::to_string(old_size.bytes) + " bytes) for " + rehearse::machine_title(machine));
    copy_tree(o.old_dir, r.tree, stop_if_signalled);
    name_replaced_backups(o.installer, r.tree);
    fs::copy_file(o.installer, batch->program_path(index));
    tell_step(std::string("running the installer on ") + rehearse::machine_title(machine) +
              " (at most " + std::to_string(MACHINE_TIME_LIMIT.count()) + " seconds)");
    say("Running " + o.installer.string() +
        (machine == rehearse::Machine::dosbox ? " under DOSBox" : " on FreeDOS") +
        " in a copy of " + copied + ":\n\n");
    dos::End end = batch->run();
    stop_if_signalled();
    const dos::Console& console = batch->console(index);
    show_console(console.out);
    check_machine_end(machine, end, *batch, console);
    r.status = console.status;
    return r;
}

// FreeDOS where QEMU and the boot floppy are at hand, else DOSBox.
rehearse::Machine chosen_machine(const TryOptions& o)
{
    if (o.dos)
        return *o.dos;
    bool floppy = o.freedos_image || freedos::find_boot_floppy(system::own_directory());
    return floppy && rehearse::machine_installed(rehearse::Machine::freedos)
               ? rehearse::Machine::freedos
               : rehearse::Machine::dosbox;
}

std::string status_meaning(int status)
{
    switch (status) {
    case RESULT_COMPLETE:
        return "the update ran and no entry failed";
    case RESULT_BAD_PACKAGE:
        return "the package cannot be read, or is not whole, or a read of it failed";
    case RESULT_BAD_PASSWORD:
        return "wrong password (or too little memory to start)";
    case RESULT_VERIFY_FAILED:
        return "verification found missing or wrong files; nothing was changed";
    case RESULT_COMPLETE_WITH_FAILURES:
        return "the update ran and some entries failed";
    case -1:
        return "ended by a signal";
    default:
        return "not a status the installer gives";
    }
}

// Moves the result to where the user asked for it, copying it where the
// two are on different file systems.
void keep_tree(const fs::path& tree, const fs::path& keep)
{
    std::error_code ec;
    fs::remove(keep, ec);  // an empty directory, or nothing
    fs::rename(tree, keep, ec);
    if (ec)
        copy_tree(tree, keep, stop_if_signalled);
    say("The updated copy is kept in " + keep.string() + ".\n");
}

// The warning that names installer's entries that reach outside the
// directory, read as list and check read it: a file that holds no package
// the installer could read is refused as they refuse it.
std::string outside_warning_of(const fs::path& installer)
{
    try {
        return inspect::outside_warning(inspect::read_package(installer));
    } catch (const std::runtime_error& e) {
        throw report::Refusal(e.what());
    }
}

// Refuses the options where they cannot be rehearsed.
void check_try_options(const TryOptions& o)
{
    std::error_code ec;
    if (!fs::is_regular_file(o.installer, ec))
        throw report::Refusal(o.installer.string() +
                              (fs::exists(o.installer, ec) ? " is not a file" : " does not exist"));
    if (std::optional<std::string> problem = inputs::directory_problem(o.old_dir))
        throw report::Refusal(o.old_dir.string() + " " + *problem);
    if (o.new_dir) {
        if (std::optional<std::string> problem = inputs::directory_problem(*o.new_dir))
            throw report::Refusal(o.new_dir->string() + " " + *problem);
    }
    if (o.input && !fs::is_regular_file(*o.input, ec))
        throw report::Refusal("the input " + o.input->string() + " is not a file");
    if (o.keep && fs::exists(*o.keep, ec) &&
        !(fs::is_directory(*o.keep, ec) && fs::is_empty(*o.keep, ec)))
        throw report::Refusal("--keep needs a new or empty directory, and " + o.keep->string() +
                              " is not one");
    if (o.rollback && !fs::is_regular_file(*o.rollback, ec))
        throw report::Refusal("the rollback " + o.rollback->string() + " is not a file");
    // Only an installer is run.
    for (const fs::path* installer : {&o.installer, o.rollback ? &*o.rollback : nullptr}) {
        if (installer == nullptr)
            continue;
        // A host installer runs on this machine, where an entry that
        // reaches outside the directory changes files outside the copy.
        std::string outside = outside_warning_of(*installer);
        if (!outside.empty() && !o.accept_outside && !inspect::is_msdos_program(*installer))
            throw report::Refusal(
                installer->string() +
                " is a host installer: on this machine it would change files outside "
                "its scratch copy, and nothing was run (--accept-outside runs it all "
                "the same)\n" +
                outside.substr(0, outside.size() - 1));
    }
}

// One installer run in scratch, on a copy of o.old_dir told as a copy of
// `copied`; throws Stopped when a signal came.
Rehearsal rehearse_one(const TryOptions& o, const fs::path& scratch, const std::string& copied)
{
    Rehearsal r;
    {
        KeyboardInterruptsLeftToInstaller while_it_runs;
        const inputs::Stub* stub = inspect::read_package(o.installer).stub;
        bool on_dos = stub != nullptr ? !stub->host : inspect::is_msdos_program(o.installer);
        r = on_dos ? rehearse_on_dos(o, scratch, chosen_machine(o), copied)
                   : rehearse_on_host(o, scratch, copied, stub);
    }
    stop_if_signalled();
    return r;
}

// The rollback run where the update left its copy, compared with the old
// version it brings back.
Rehearsal rehearse_rollback(const TryOptions& options, const Rehearsal& update,
                            const fs::path& scratch, bool& same)
{
    TryOptions back = options;
    back.installer = *options.rollback;
    back.old_dir = update.tree;
    say("\n");
    Rehearsal r = rehearse_one(back, scratch / "rollback", "the updated tree");
    say("\nExit status " + std::to_string(r.status) + ": " + status_meaning(r.status) + ".\n");
    same = report_comparison(r.tree, r.times_kept, options.old_dir, update.tree, options);
    stop_if_signalled();
    return r;
}

// The rehearsal in scratch, and the rollback's after it when one is given;
// throws Stopped when a signal came.
int rehearse_in(const TryOptions& options, const ScratchSpace& scratch)
{
    Rehearsal r = rehearse_one(options, scratch.path(), options.old_dir.string());
    say("\nExit status " + std::to_string(r.status) + ": " + status_meaning(r.status) + ".\n");
    bool same = !options.new_dir ||
                report_comparison(r.tree, r.times_kept, *options.new_dir, options.old_dir, options);
    stop_if_signalled();
    if (options.rollback) {
        bool back_same = false;
        Rehearsal b = rehearse_rollback(options, r, scratch.path(), back_same);
        same = same && back_same && b.status == RESULT_COMPLETE;
        r.tree = b.tree;
    }
    if (options.keep)
        keep_tree(r.tree, *options.keep);
    return r.status == RESULT_COMPLETE && same ? TRY_PASSED : TRY_DIFFERS;
}

// The rehearsal, refused before anything runs where the options cannot be
// rehearsed. A rehearsal ended by a signal (TERM, a closed pipe, an
// interrupt) leaves no installer or DOS machine running and no scratch copy
// behind, but for the copy the user asked to keep.
int rehearse_options(const TryOptions& options)
{
    check_try_options(options);
    int signal = 0;
    {
        StopSignalsCaught caught;
        ScratchSpace scratch;
        try {
            return rehearse_in(options, scratch);
        } catch (const Stopped& stopped) {
            signal = stopped.signal;
            if (options.keep) {
                std::cerr << "veyrand-pack: error: stopped by signal " << signal
                          << "; the scratch copy is left in " << scratch.path().string() << "\n";
                scratch.leave();
            }
        }
    }
    end_by_signal(signal);
}

}  // namespace

// A refusal ends try here, once its installer, DOS machine and scratch copy
// are gone, with the status of a rehearsal that did not run; the command
// still tells the files that changed while it read them.
int try_installer(const TryOptions& options)
{
    try {
        return rehearse_options(options);
    } catch (const report::Refusal& refusal) {
        std::cerr << "veyrand-pack: error: " << refusal.what() << "\n";
        return TRY_NOT_RUN;
    }
}

}  // namespace veyrand::rehearse
