// The MS-DOS tests' runs: test trees laid out, run under DOSBox, read back.
#include "dosbox_harness.h"

#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

namespace veyrand::test {

namespace {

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

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

DosBatch::DosBatch() : scratch_(std::make_unique<Scratch>()), box_(scratch_->path(), dos_helper())
{
}

size_t DosBatch::add(DosRun run)
{
    runs_.push_back(std::move(run));
    return box_.add(dosbox::Run{runs_.back().typed, false, runs_.back().program_path,
                                runs_.back().environment_size, runs_.back().keys,
                                runs_.back().capture_screen, runs_.back().command_tail});
}

fs::path DosBatch::installer_path(size_t index) const { return box_.program_path(index); }

std::string DosBatch::dos_installer_path(size_t index) const
{
    return box_.dos_program_path(index);
}

void DosBatch::run()
{
    for (size_t i = 0; i < runs_.size(); i++) {
        write_tree(box_.tree_path(i), runs_[i].before);
        for (const std::string& file : runs_[i].read_only)
            set_read_only(box_.tree_path(i) / file, true);
    }
    box_.run();
    results_.assign(runs_.size(), DosResult{});
    for (size_t i = 0; i < runs_.size(); i++) {
        const dosbox::Console& console = box_.console(i);
        DosResult& result = results_[i];
        result.run = RunResult{console.out, console.err, console.status};
        result.after = read_tree(box_.tree_path(i));
        if (runs_[i].capture_screen)
            result.screen = screen_text(console.screen);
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
