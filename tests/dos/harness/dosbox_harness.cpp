#include "dosbox_harness.h"

#include <cstdio>
#include <regex>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace veyrand::test {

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

// The screen's lines without their trailing blanks, and without the blank
// lines at the end.
std::string screen_text(const std::string& dump)
{
    std::string text, pending;
    size_t at = 0;
    while (at < dump.size()) {
        size_t end = dump.find("\r\n", at);
        if (end == std::string::npos)
            end = dump.size();
        std::string line = dump.substr(at, end - at);
        line.erase(line.find_last_not_of(std::string(" \0", 2)) + 1);
        pending += line + "\n";
        if (!line.empty()) {
            text += pending;
            pending.clear();
        }
        at = end + 2;
    }
    return text;
}

}  // namespace

fs::path dos_stub() { return VEYRAND_DOS_STUB; }

uint32_t map_symbol(const fs::path& map, const std::string& name)
{
    std::string text = read_text(map);
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("0x([0-9a-f]+) +" + name + "( = |\n)")))
        throw std::runtime_error("no " + name + " in the link map " + map.string());
    return static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
}

uint16_t dos_stub_needed_paragraphs()
{
    return static_cast<uint16_t>(map_symbol(VEYRAND_DOS_STUB_MAP, "needed_paragraphs"));
}

uint16_t header_word(const Bytes& exe, size_t offset)
{
    return static_cast<uint16_t>(exe[offset] | exe[offset + 1] << 8);
}

// DOSBox loads whole 512-byte pages of the image and adds the maximum
// allocation behind them.
int32_t max_alloc_for(const Bytes& exe, uint16_t available)
{
    uint16_t pages = header_word(exe, 4), header = header_word(exe, 8), ss = header_word(exe, 14);
    return available - (pages * 32 - header - ss);
}

fs::path stub_with_max_alloc(int32_t max_alloc, const fs::path& path, const fs::path& stub)
{
    Bytes exe = read_file_bytes(stub);
    if (max_alloc < header_word(exe, 10) || max_alloc > 0xFFFF)
        throw std::runtime_error("the maximum allocation must be between the minimum and 0xFFFF");
    exe[12] = static_cast<uint8_t>(max_alloc);
    exe[13] = static_cast<uint8_t>(max_alloc >> 8);
    write_file_bytes(path, exe);
    return path;
}

fs::path dos_stub_with_data_paragraphs(uint16_t available, const fs::path& path)
{
    return stub_with_max_alloc(max_alloc_for(read_file_bytes(dos_stub()), available), path);
}
fs::path dos_helper() { return VEYRAND_DOS_HELPER; }

DosBatch::DosBatch() : scratch_(std::make_unique<Scratch>()), drive_(*scratch_ / "C")
{
    fs::create_directories(drive_ / "EXE");
    fs::create_directories(drive_ / "IO");
    fs::copy_file(dos_helper(), drive_ / "DOSRUN.EXE");
}

size_t DosBatch::add(DosRun run)
{
    runs_.push_back(std::move(run));
    return runs_.size() - 1;
}

std::string DosBatch::run_name(size_t index) const
{
    char name[24];
    snprintf(name, sizeof name, "R%03zu", index + 1);
    return name;
}

fs::path DosBatch::installer_path(size_t index) const
{
    return drive_ / "EXE" / (run_name(index) + ".EXE");
}

std::string DosBatch::dos_installer_path(size_t index) const
{
    return "C:\\EXE\\" + run_name(index) + ".EXE";
}

void DosBatch::set_dos_version(int major, int minor)
{
    version_command_ = "ver set " + std::to_string(major) + " " + std::to_string(minor) + "\n";
}

void DosBatch::run()
{
    std::string batch;
    for (size_t i = 0; i < runs_.size(); i++) {
        const DosRun& r = runs_[i];
        std::string name = run_name(i);
        write_tree(drive_ / name, r.before);
        for (const std::string& file : r.read_only)
            set_read_only(drive_ / name / file, true);
        write_text(drive_ / "IO" / (name + ".IN"), r.typed);
        std::string io = "\\IO\\" + name;
        batch += "\\" + name + " " + dos_installer_path(i) + " " + io + ".IN " + io + ".OUT " +
                 io + ".ERR " + io + ".ST";
        if (r.program_path)
            batch += " P=" + *r.program_path;
        if (r.environment_size)
            batch += " E=" + std::to_string(*r.environment_size);
        if (r.capture_screen)
            batch += " S=" + io + ".SCR";
        if (r.keys) {
            batch += " K=";
            for (unsigned char c : *r.keys) {
                char hex[3];
                snprintf(hex, sizeof hex, "%02X", c);
                batch += hex;
            }
        }
        batch += "\r\n";
    }
    write_text(drive_ / "BATCH.TXT", batch);
    fs::path config = *scratch_ / "dosbox.conf";
    std::string settings = DOSBOX_SETTINGS;
    settings.replace(settings.find("CYCLES"), 6, std::to_string(cycles_));
    write_text(config, settings + "[autoexec]\nmount c \"" + drive_.string() +
                           "\"\nc:\n" + version_command_ + "DOSRUN.EXE\nexit\n");
    RunResult box = run_program("/usr/bin/env", scratch_->path(), "",
                                {"HOME=" + scratch_->path().string(), "SDL_VIDEODRIVER=dummy",
                                 "SDL_AUDIODRIVER=dummy", "timeout", "-k", "5", "600", "dosbox",
                                 "-conf", config.string()});
    dosbox_output_ = box.out + box.err;
    fs::remove(drive_ / "BATCH.TXT");
    results_.assign(runs_.size(), DosResult{});
    for (size_t i = 0; i < runs_.size(); i++) {
        std::string name = run_name(i);
        fs::path io = drive_ / "IO" / name;
        DosResult& result = results_[i];
        result.run.out = read_text(io.string() + ".OUT");
        result.run.err = read_text(io.string() + ".ERR");
        std::string status = read_text(io.string() + ".ST");
        bool started = !status.empty() && status[0] >= '0' && status[0] <= '9';
        result.run.status = started ? std::stoi(status) : -1;
        result.after = read_tree(drive_ / name);
        if (runs_[i].capture_screen)
            result.screen = screen_text(read_text(io.string() + ".SCR"));
    }
}

void run_batches(std::vector<DosBatch>& batches)
{
    std::vector<std::thread> threads;
    for (DosBatch& batch : batches)
        threads.emplace_back([&batch] { batch.run(); });
    for (std::thread& t : threads)
        t.join();
}

}  // namespace veyrand::test
