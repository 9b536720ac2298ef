// Runs MS-DOS programs under DOSBox, headless, many runs to one start.
#include "dosbox/dosbox_runner.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "dosbox/process.h"

namespace veyrand::dosbox {

namespace fs = std::filesystem;

namespace {

// Sound, devices and networking off, a fixed speed, no window: runs are
// the same on every machine and need no display.
const char* const DOSBOX_SETTINGS = R"([sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed CYCLES
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[ipx]
ipx=false
)";

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The helper's K= field: each key's byte in two hexadecimal digits.
std::string hex_of(const std::string& keys)
{
    std::string hex;
    for (unsigned char c : keys) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex;
}

// A status file holds the exit status in decimal, or "E" and the MS-DOS
// error code when the program could not be started; none when the helper
// never came to the run.
int status_of(const std::string& text)
{
    bool started = !text.empty() && text[0] >= '0' && text[0] <= '9';
    return started ? std::stoi(text) : -1;
}

}  // namespace

Batch::Batch(const fs::path& work, const fs::path& helper) : work_(work), drive_(work / "C")
{
    fs::create_directories(drive_ / "EXE");
    fs::create_directories(drive_ / "IO");
    fs::copy_file(helper, drive_ / "DOSRUN.EXE");
}

size_t Batch::add(Run run)
{
    runs_.push_back(std::move(run));
    return runs_.size() - 1;
}

std::string Batch::run_name(size_t index) const
{
    char name[8];
    std::snprintf(name, sizeof name, "R%03zu", index + 1);
    return name;
}

fs::path Batch::tree_path(size_t index) const { return drive_ / run_name(index); }

fs::path Batch::program_path(size_t index) const
{
    return drive_ / "EXE" / (run_name(index) + ".EXE");
}

std::string Batch::dos_program_path(size_t index) const
{
    return "C:\\EXE\\" + run_name(index) + ".EXE";
}

void Batch::set_dos_version(int major, int minor)
{
    version_command_ = "ver set " + std::to_string(major) + " " + std::to_string(minor) + "\n";
}

// One line per run for the helper: DIR PROGRAM IN OUT ERR STATUS [options].
std::string Batch::batch_text() const
{
    std::string batch;
    for (size_t i = 0; i < runs_.size(); i++) {
        const Run& r = runs_[i];
        std::string io = "\\IO\\" + run_name(i);
        batch += "\\" + run_name(i) + " " + dos_program_path(i) + " " + io + ".IN " + io + ".OUT " +
                 io + (r.one_console ? ".OUT " : ".ERR ") + io + ".ST";
        if (r.program_path)
            batch += " P=" + *r.program_path;
        if (r.environment_size)
            batch += " E=" + std::to_string(*r.environment_size);
        if (r.capture_screen)
            batch += " S=" + io + ".SCR";
        if (r.keys)
            batch += " K=" + hex_of(*r.keys);
        if (r.command_tail)
            batch += " T=" + hex_of(*r.command_tail);
        batch += "\r\n";
    }
    return batch;
}

std::string Batch::configuration() const
{
    std::string settings = DOSBOX_SETTINGS;
    settings.replace(settings.find("CYCLES"), 6, std::to_string(cycles_));
    return settings + "[autoexec]\nmount c \"" + drive_.string() + "\"\nc:\n" + version_command_ +
           "DOSRUN.EXE\nexit\n";
}

BoxEnd Batch::run()
{
    consoles_.assign(runs_.size(), Console{});
    std::optional<fs::path> dosbox = find_dosbox();
    if (!dosbox) {
        dosbox_output_ = DOSBOX_MISSING;
        return BoxEnd::not_installed;
    }
    for (size_t i = 0; i < runs_.size(); i++)
        write_text(drive_ / "IO" / (run_name(i) + ".IN"), runs_[i].input);
    write_text(drive_ / "BATCH.TXT", batch_text());
    fs::path config = work_ / "dosbox.conf";
    write_text(config, configuration());

    ProcessLaunch launch;
    launch.program = *dosbox;
    launch.args = {"-conf", config.string()};
    launch.directory = work_;
    // DOSBox keeps its own settings under HOME; the dummy drivers let it
    // start with no display and no sound device.
    launch.environment = {"HOME=" + work_.string(), "SDL_VIDEODRIVER=dummy",
                          "SDL_AUDIODRIVER=dummy"};
    launch.input = EMPTY_INPUT;
    launch.time_limit = time_limit_;
    dosbox_output_.clear();
    ProcessEnd box = run_process(launch, [this](std::string_view text) { dosbox_output_ += text; });
    fs::remove(drive_ / "BATCH.TXT");

    for (size_t i = 0; i < runs_.size(); i++) {
        std::string io = (drive_ / "IO" / run_name(i)).string();
        Console& console = consoles_[i];
        console.out = read_text(io + ".OUT");
        if (!runs_[i].one_console)
            console.err = read_text(io + ".ERR");
        console.status = status_of(read_text(io + ".ST"));
        if (runs_[i].capture_screen)
            console.screen = read_text(io + ".SCR");
    }
    if (!box.started) {
        dosbox_output_ += box.problem;
        return BoxEnd::not_started;
    }
    return box.timed_out ? BoxEnd::timed_out : BoxEnd::finished;
}

std::optional<fs::path> find_helper(const fs::path& own_directory)
{
    std::error_code ec;
    for (const fs::path& candidate :
         {own_directory / "DOSRUN.EXE",
          own_directory.parent_path() / "lib" / "veyrand" / "DOSRUN.EXE"})
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    return std::nullopt;
}

}  // namespace veyrand::dosbox
