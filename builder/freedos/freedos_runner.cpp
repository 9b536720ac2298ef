// Runs MS-DOS programs on FreeDOS under QEMU, many runs to one boot.
#include "freedos/freedos_runner.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "dos/dosrun_batch.h"
#include "freedos/qemu_monitor.h"
#include "system/process.h"

namespace veyrand::freedos {

namespace fs = std::filesystem;

namespace {

// What the boot floppy's AUTOEXEC.BAT does: BOOTED to the serial port, the
// helper on C:, then the machine switched off, so that QEMU ends as soon
// as the batch is done.
const char* const AUTOEXEC =
    "@ECHO OFF\r\nECHO BOOTED>COM1\r\nC:\r\nCD \\\r\nDOSRUN.EXE\r\nA:\\OFF.COM\r\n";
// mov al,0; out 0F4h,al; int 20h: QEMU's debug-exit port ends QEMU with
// status 1 (the byte written, doubled, plus 1).
const char OFF_PROGRAM[] = {'\xB0', '\x00', '\xE6', '\xF4', '\xCD', '\x20'};

// A file name inside one of QEMU's comma-separated options.
std::string option_value(const fs::path& path)
{
    std::string text;
    for (char c : path.string()) {
        text += c;
        if (c == ',')
            text += ',';  // QEMU reads ",," as a comma
    }
    return text;
}

std::string drive_option(const DiskImage& image, const std::string& interface, int index,
                         bool read_only)
{
    return "file=" + option_value(image.file) + ",format=raw,if=" + interface +
           ",index=" + std::to_string(index) + (read_only ? ",readonly=on" : "");
}

// Watches a boot: once AUTOEXEC.BAT has written BOOTED to the serial
// port, the batch has its time limit; a kernel that has not come that far
// within BOOT_LIMIT has hung in its boot (seen under heavy load, with the
// kernel reporting a FAT read it could not make sense of), before any run.
// Either way the watchdog reads the screen through the monitor and
// switches the machine off.
class Watchdog {
public:
    Watchdog(const fs::path& monitor, const fs::path& serial, std::chrono::seconds limit)
        : thread_([this, monitor, serial, limit] { watch(monitor, serial, limit); })
    {
    }
    // Ends the watch, once the machine has ended.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    bool fired() const { return fired_; }
    bool boot_hung() const { return boot_hung_; }
    const std::string& screen() const { return screen_; }

private:
    void watch(const fs::path& monitor, const fs::path& serial, std::chrono::seconds limit)
    {
        auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (changed_.wait_for(lock, std::chrono::seconds(1), [this] { return ended_; }))
                return;
            auto elapsed = std::chrono::steady_clock::now() - start;
            bool booted = dos::read_text(serial).find("BOOTED") != std::string::npos;
            if (!booted && elapsed > BOOT_LIMIT) {
                boot_hung_ = true;
                break;
            }
            if (elapsed > limit)
                break;
        }
        lock.unlock();
        fired_ = true;
        screen_ = read_screen(monitor);
        quit_machine(monitor);
    }
    static constexpr std::chrono::seconds BOOT_LIMIT{60};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool fired_ = false;
    bool boot_hung_ = false;
    std::string screen_;
    std::thread thread_;
};

// What the watchdog leaves QEMU before its own time limit ends it.
constexpr std::chrono::seconds MONITOR_GRACE{30};
// Boots tried when the kernel hangs before the batch starts.
const int BOOT_ATTEMPTS = 3;

}  // namespace

const char* const BOOT_FLOPPY_NAME = "freedos-boot-1440k.img";

Batch::Batch(const fs::path& work, const fs::path& helper, const fs::path& boot_floppy)
    : work_(work), drive_(work / "C"), trees_(work / "TREES"), boot_floppy_(boot_floppy)
{
    fs::create_directories(drive_ / "EXE");
    fs::create_directories(drive_ / "IO");
    fs::create_directories(trees_);
    fs::copy_file(helper, drive_ / "DOSRUN.EXE");
    system_image_.file = work_ / "c.img";
    tree_image_.file = work_ / "trees.img";
}

size_t Batch::add(dos::Run run)
{
    runs_.push_back(std::move(run));
    return runs_.size() - 1;
}

fs::path Batch::tree_path(size_t index) const { return trees_ / dos::run_name(index); }

fs::path Batch::program_path(size_t index) const
{
    return drive_ / "EXE" / (dos::run_name(index) + ".EXE");
}

std::string Batch::dos_program_path(size_t index) const { return dos::dos_program_path(index); }

void Batch::make_tree_disk()
{
    if (tree_image_made_)
        return;
    tree_image_.floppy = tree_disk_.floppy;
    if (tree_disk_.floppy)
        make_floppy(tree_image_);
    else
        make_disk(tree_image_, tree_disk_.cylinders);
    copy_into_disk(tree_image_, trees_);
    tree_image_made_ = true;
}

// C: anew for every boot; the trees' disk once, on the first.
void Batch::make_disks()
{
    dos::write_inputs(drive_ / "IO", runs_);
    dos::write_text(drive_ / "BATCH.TXT", dos::batch_text(runs_, tree_drive()));
    make_disk(system_image_);
    copy_into_disk(system_image_, drive_);
    fs::remove(drive_ / "BATCH.TXT");
    make_tree_disk();
    // The boot floppy's copy, with our AUTOEXEC.BAT and the program that
    // switches the machine off.
    DiskImage boot{work_ / "a.img", true};
    fs::copy_file(boot_floppy_, boot.file, fs::copy_options::overwrite_existing);
    fs::permissions(boot.file, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add);
    dos::write_text(work_ / "AUTOEXEC.BAT", AUTOEXEC);
    dos::write_text(work_ / "OFF.COM", std::string(OFF_PROGRAM, sizeof OFF_PROGRAM));
    put_file(boot, work_ / "AUTOEXEC.BAT", "::/AUTOEXEC.BAT");
    put_file(boot, work_ / "OFF.COM", "::/OFF.COM");
}

// 16 MiB of memory, no display, network or printer; the serial port to a
// file and the monitor on a socket, for the watchdog; the machine ends
// instead of rebooting.
std::vector<std::string> Batch::machine_arguments() const
{
    std::vector<std::string> args = {"-no-reboot"};
    auto option = [&args](const std::string& name, const std::string& value) {
        args.push_back(name);
        args.push_back(value);
    };
    option("-m", "16");
    option("-display", "none");
    option("-nic", "none");
    option("-parallel", "none");
    option("-serial", "file:" + option_value(work_ / "serial.log"));
    option("-monitor", monitor_option(work_ / "monitor"));
    option("-device", "isa-debug-exit,iobase=0xf4,iosize=0x04");
    option("-boot", "a,menu=off");
    option("-drive", drive_option(DiskImage{work_ / "a.img", true}, "floppy", 0, false));
    option("-drive", drive_option(system_image_, "ide", 0, false));
    if (tree_disk_.floppy)
        option("-drive", drive_option(tree_image_, "floppy", 1, tree_disk_.write_protected));
    else
        option("-drive", drive_option(tree_image_, "ide", 1, false));
    option("-rtc", "base=" + clock_.value_or("localtime"));
    return args;
}

void Batch::read_back()
{
    copy_from_disk(system_image_, drive_);
    fs::create_directories(drive_ / "EXE");
    fs::create_directories(drive_ / "IO");
    Attributes all = copy_from_disk(tree_image_, trees_);
    attributes_.assign(runs_.size(), Attributes{});
    for (size_t i = 0; i < runs_.size(); i++) {
        std::string prefix = dos::run_name(i) + "/";
        for (const auto& [name, value] : all)
            if (name.compare(0, prefix.size(), prefix) == 0)
                attributes_[i][name.substr(prefix.size())] = value;
        fs::create_directories(tree_path(i));
    }
    consoles_ = dos::read_consoles(drive_ / "IO", runs_);
}

dos::End Batch::run()
{
    consoles_.assign(runs_.size(), dos::Console{});
    attributes_.assign(runs_.size(), Attributes{});
    std::optional<fs::path> qemu = find_qemu();
    if (!qemu) {
        machine_output_ = QEMU_MISSING;
        return dos::End::not_installed;
    }
    machine_output_.clear();
    system::ProcessEnd machine;
    bool hung = false;
    for (int attempt = 1; attempt <= BOOT_ATTEMPTS; attempt++) {
        make_disks();
        fs::remove(work_ / "serial.log");
        fs::remove(work_ / "monitor");
        system::ProcessLaunch launch;
        launch.program = *qemu;
        launch.args = machine_arguments();
        launch.directory = work_;
        launch.input = system::EMPTY_INPUT;
        launch.time_limit = time_limit_ + MONITOR_GRACE;
        Watchdog watchdog(work_ / "monitor", work_ / "serial.log", time_limit_);
        machine = system::run_process(launch,
                                      [this](std::string_view text) { machine_output_ += text; });
        watchdog.finish();
        hung = watchdog.fired();
        if (hung)
            machine_output_ += std::string("FreeDOS ") +
                               (watchdog.boot_hung() ? "did not boot" : "did not finish in time") +
                               "; its screen showed:\n" + watchdog.screen();
        if (!watchdog.boot_hung())
            break;
    }
    read_back();
    if (!machine.started) {
        machine_output_ += machine.problem;
        return dos::End::not_started;
    }
    return machine.timed_out || hung ? dos::End::timed_out : dos::End::finished;
}

std::optional<fs::path> find_boot_floppy(const fs::path& own_directory)
{
    std::error_code ec;
    for (const fs::path& candidate :
         {own_directory / "freedos" / BOOT_FLOPPY_NAME,
          own_directory.parent_path() / "lib" / "veyrand" / "freedos" / BOOT_FLOPPY_NAME})
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    return std::nullopt;
}

const char* const QEMU_MISSING =
    "qemu-system-i386 is not installed: install the Debian package qemu-system-x86";

std::optional<fs::path> find_qemu() { return system::find_on_path("qemu-system-i386"); }

}  // namespace veyrand::freedos
