// Runs MS-DOS programs under DOSBox, headless, many runs to one start.
#include "dosbox/dosbox_runner.h"

#include "dos/dosrun_batch.h"
#include "system/process.h"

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

}  // namespace

// Lays out the host directory that becomes drive C:. copy_file throws when DOSRUN.EXE is already
// there, so each batch needs a work directory of its own.
Batch::Batch(const fs::path& work, const fs::path& helper) : work_(work), drive_(work / "C")
{
    fs::create_directories(drive_ / "EXE");
    fs::create_directories(drive_ / "IO");
    fs::copy_file(helper, drive_ / "DOSRUN.EXE");
}

// The index returned is the run's place in runs_, from which its names are made: index 0 is R001.
size_t Batch::add(Run run)
{
    runs_.push_back(std::move(run));
    return runs_.size() - 1;
}

fs::path Batch::tree_path(size_t index) const { return drive_ / dos::run_name(index); }

fs::path Batch::program_path(size_t index) const
{
    return drive_ / "EXE" / (dos::run_name(index) + ".EXE");
}

std::string Batch::dos_program_path(size_t index) const { return dos::dos_program_path(index); }

// Kept as a whole line, newline included, because configuration() sets it between "c:" and
// DOSRUN.EXE: 5 and 0 give "ver set 5 0".
void Batch::set_dos_version(int major, int minor)
{
    version_command_ = "ver set " + std::to_string(major) + " " + std::to_string(minor) + "\n";
}

std::string Batch::configuration() const
{
    std::string settings = DOSBOX_SETTINGS;
    // The search heeds case, so it passes over the key "cycles=" and finds the placeholder, whose
    // length is the 6.
    settings.replace(settings.find("CYCLES"), 6, std::to_string(cycles_));
    // The quotes keep a path with blanks in one piece, and the closing exit ends DOSBox once the
    // helper returns.
    return settings + "[autoexec]\nmount c \"" + drive_.string() + "\"\nc:\n" + version_command_ +
           "DOSRUN.EXE\nexit\n";
}

BoxEnd Batch::run()
{
    // Gives every run a console with status -1, so that console() has an entry even when DOSBox is
    // not found.
    consoles_.assign(runs_.size(), Console{});
    std::optional<fs::path> dosbox = find_dosbox();
    if (!dosbox) {
        dosbox_output_ = DOSBOX_MISSING;
        return BoxEnd::not_installed;
    }
    dos::write_inputs(drive_ / "IO", runs_);
    dos::write_text(drive_ / "BATCH.TXT", dos::batch_text(runs_, ""));
    fs::path config = work_ / "dosbox.conf";
    dos::write_text(config, configuration());

    system::ProcessLaunch launch;
    launch.program = *dosbox;
    launch.args = {"-conf", config.string()};
    launch.directory = work_;
    // DOSBox keeps its own settings under HOME; the dummy drivers let it
    // start with no display and no sound device.
    launch.environment = {"HOME=" + work_.string(), "SDL_VIDEODRIVER=dummy",
                          "SDL_AUDIODRIVER=dummy"};
    launch.input = system::EMPTY_INPUT;
    launch.time_limit = time_limit_;
    dosbox_output_.clear();
    system::ProcessEnd box = system::run_process(
        launch, [this](std::string_view text) { dosbox_output_ += text; });
    fs::remove(drive_ / "BATCH.TXT");

    // Read before the end is looked at, so runs finished before a time-out keep their results; a
    // missing status file reads as empty text and gives -1.
    consoles_ = dos::read_consoles(drive_ / "IO", runs_);
    if (!box.started) {
        dosbox_output_ += box.problem;
        return BoxEnd::not_started;
    }
    return box.timed_out ? BoxEnd::timed_out : BoxEnd::finished;
}

std::optional<fs::path> find_helper(const fs::path& own_directory)
{
    std::error_code ec;
    // The helper beside the program wins over the installed one: for /usr/bin the second place is
    // /usr/lib/veyrand/DOSRUN.EXE. With ec, a path that cannot be examined is passed over instead
    // of throwing.
    for (const fs::path& candidate :
         {own_directory / "DOSRUN.EXE",
          own_directory.parent_path() / "lib" / "veyrand" / "DOSRUN.EXE"})
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    return std::nullopt;
}

}  // namespace veyrand::dosbox
