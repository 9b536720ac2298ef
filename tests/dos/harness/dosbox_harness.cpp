// The MS-DOS tests' runs: test trees laid out, run under DOSBox or on
// FreeDOS, read back.
#include "dosbox_harness.h"

#include <chrono>
#include <ctime>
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
        // The set is built with its length so that it includes the zero byte. On an all-blank line
        // the search gives npos, and npos + 1 is 0, which erases the whole line.
        line.erase(line.find_last_not_of(std::string(" \0", 2)) + 1);
        // Blank lines wait in pending until a line with text follows, so those inside the screen
        // are kept and those at the end are dropped.
        pending += line + "\n";
        if (!line.empty()) {
            text += pending;
            pending.clear();
        }
        at = end + 2;
    }
    return text;
}

// A file that cannot be opened reads as empty text; map_symbol then throws because it finds no
// symbol.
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
    // The blanks before the name and the " = " or line end after it keep a longer symbol that
    // contains the name from matching. The name goes into the pattern unescaped.
    if (!std::regex_search(text, m, std::regex("0x([0-9a-f]+) +" + name + "( = |\n)")))
        throw std::runtime_error("no " + name + " in the link map " + map.string());
    return static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
}

uint16_t dos_stub_needed_paragraphs()
{
    return static_cast<uint16_t>(map_symbol(VEYRAND_DOS_STUB_MAP, "needed_paragraphs"));
}

// MS-DOS header words are stored low byte first. The caller must pass an offset with two bytes
// left in exe.
uint16_t header_word(const writer::Bytes& exe, size_t offset)
{
    return static_cast<uint16_t>(exe[offset] | exe[offset + 1] << 8);
}

// DOSBox loads whole 512-byte pages of the image and adds the maximum
// allocation behind them.
int32_t max_alloc_for(const writer::Bytes& exe, uint16_t available)
{
    uint16_t pages = header_word(exe, 4), header = header_word(exe, 8), ss = header_word(exe, 14);
    // A page is 32 paragraphs. With 40 pages, a header of 32 paragraphs and ss 1000, the image
    // reaches 1280 - 32 - 1000 = 248 paragraphs past ss, so 4096 available needs an allocation of
    // 3848. The result is negative when the image alone exceeds the request.
    return available - (pages * 32 - header - ss);
}

fs::path stub_with_max_alloc(int32_t max_alloc, const fs::path& path, const fs::path& stub)
{
    writer::Bytes exe = writer::read_file_bytes(stub);
    // Offset 10 holds the minimum allocation. A negative max_alloc from max_alloc_for is caught
    // here too, before the cast to bytes could hide it.
    if (max_alloc < header_word(exe, 10) || max_alloc > 0xFFFF)
        throw std::runtime_error("the maximum allocation must be between the minimum and 0xFFFF");
    exe[12] = static_cast<uint8_t>(max_alloc);
    exe[13] = static_cast<uint8_t>(max_alloc >> 8);
    writer::write_file_bytes(path, exe);
    return path;
}

fs::path dos_stub_with_data_paragraphs(uint16_t available, const fs::path& path)
{
    return stub_with_max_alloc(max_alloc_for(writer::read_file_bytes(dos_stub()), available), path);
}
fs::path dos_helper() { return VEYRAND_DOS_HELPER; }
fs::path freedos_boot_floppy() { return VEYRAND_FREEDOS_BOOT; }

DosStamp dos_stamp(uint16_t date, uint16_t time)
{
    // Widened before the shift, as a date from 2044 on has its top bit set and would overflow an
    // int. With the date on top, comparing two stamps as numbers compares them in time.
    return static_cast<DosStamp>(date) << 16 | time;
}

DosStamp dos_stamp_of(const fs::path& file)
{
    auto system = std::chrono::file_clock::to_sys(fs::last_write_time(file));
    time_t seconds = std::chrono::system_clock::to_time_t(system);
    struct tm t;
    // The reentrant form is needed because run_batches reads trees back on several threads at
    // once.
    localtime_r(&seconds, &t);
    // tm_year counts from 1900 and the DOS year from 1980, so 1999 is 99 there and 19 here.
    // Seconds are kept in steps of two, an odd one rounding down.
    uint16_t date = static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    uint16_t time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    return dos_stamp(date, time);
}

void set_dos_stamp(const fs::path& file, DosStamp stamp)
{
    uint16_t date = static_cast<uint16_t>(stamp >> 16), time = static_cast<uint16_t>(stamp);
    struct tm t = {};
    // Lets mktime work out whether summer time applies on that date; a fixed 0 would shift summer
    // stamps by an hour when dos_stamp_of reads them back.
    t.tm_isdst = -1;
    t.tm_year = (date >> 9) + 80;
    t.tm_mon = (date >> 5 & 15) - 1;
    t.tm_mday = date & 31;
    t.tm_hour = time >> 11;
    t.tm_min = time >> 5 & 63;
    t.tm_sec = (time & 31) * 2;
    auto system = std::chrono::system_clock::from_time_t(mktime(&t));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system));
}

std::map<std::string, DosStamp> tree_stamps(const fs::path& root)
{
    std::map<std::string, DosStamp> stamps;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            stamps[e.path().lexically_relative(root).generic_string()] = dos_stamp_of(e.path());
    return stamps;
}

std::string stamp_text(DosStamp stamp)
{
    uint16_t date = static_cast<uint16_t>(stamp >> 16), time = static_cast<uint16_t>(stamp);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9), date >> 5 & 15,
             date & 31, time >> 11, time >> 5 & 63, (time & 31) * 2);
    return text;
}

// scratch_ is declared before box_, so its directory exists when the runner is made and outlives
// it. Just one of dosbox_ and freedos_ is set; the calls meant for the other machine would go
// through a null pointer.
DosBatch::DosBatch(rehearse::Machine machine)
    : scratch_(std::make_unique<Scratch>()),
      box_(rehearse::make_batch(machine, scratch_->path(), {dos_helper(), freedos_boot_floppy()}))
{
    if (machine == rehearse::Machine::dosbox)
        dosbox_ = static_cast<dosbox::Batch*>(box_.get());
    else
        freedos_ = static_cast<freedos::Batch*>(box_.get());
}

size_t DosBatch::add(DosRun run)
{
    runs_.push_back(std::move(run));
    // Both lists grow together, so the index returned here serves runs_, results_ and the runner
    // alike.
    return box_->add(dos::Run{runs_.back().typed, false, runs_.back().program_path,
                              runs_.back().environment_size, runs_.back().keys,
                              runs_.back().capture_screen, runs_.back().command_tail});
}

fs::path DosBatch::installer_path(size_t index) const { return box_->program_path(index); }

std::string DosBatch::dos_installer_path(size_t index) const
{
    return box_->dos_program_path(index);
}

void DosBatch::lay_out()
{
    // Under DOSBox laid_out_ stays false and each run() writes the trees afresh. On FreeDOS a run
    // added after the first layout gets no tree written.
    for (size_t i = 0; i < runs_.size() && !laid_out_; i++) {
        fs::path tree = box_->tree_path(i);
        write_tree(tree, runs_[i].before);
        // Stamps come after write_tree, since writing a file sets its time anew.
        for (const auto& [file, stamp] : runs_[i].stamps)
            set_dos_stamp(tree / file, stamp);
        for (const std::string& file : runs_[i].read_only)
            set_read_only(tree / file, true);
    }
    laid_out_ = freedos_ != nullptr;
}

void DosBatch::lay_out_on_disk()
{
    lay_out();
    freedos_->make_tree_disk();
}

dos::End DosBatch::run()
{
    lay_out();
    dos::End end = box_->run();
    // Results of an earlier run() are replaced, so a reference taken from result() before this
    // call no longer shows that run.
    results_.assign(runs_.size(), DosResult{});
    for (size_t i = 0; i < runs_.size(); i++) {
        const dos::Console& console = box_->console(i);
        DosResult& result = results_[i];
        result.run = RunResult{console.out, console.err, console.status};
        result.after = read_tree(box_->tree_path(i));
        result.stamps = tree_stamps(box_->tree_path(i));
        if (freedos_ != nullptr)
            result.attributes = freedos_->attributes(i);
        if (runs_[i].capture_screen)
            result.screen = screen_text(console.screen);
    }
    return end;
}

void run_batches(std::vector<DosBatch>& batches)
{
    std::vector<std::thread> threads;
    // The End value is dropped, so callers judge each batch by its results. The threads hold
    // references into the vector, which must not change until they are joined.
    for (DosBatch& batch : batches)
        threads.emplace_back([&batch] { batch.run(); });
    for (std::thread& t : threads)
        t.join();
}

}  // namespace veyrand::test
