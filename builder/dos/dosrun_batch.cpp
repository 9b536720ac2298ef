// The helper's batch file and the console files of each run.
#include "dos/dosrun_batch.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veyrand::dos {

namespace fs = std::filesystem;

namespace {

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

std::string run_name(size_t index)
{
    char name[8];
    std::snprintf(name, sizeof name, "R%03zu", index + 1);
    return name;
}

std::string dos_program_path(size_t index) { return "C:\\EXE\\" + run_name(index) + ".EXE"; }

// One line per run for the helper: DIR PROGRAM IN OUT ERR STATUS [options].
std::string batch_text(const std::vector<Run>& runs, const std::string& tree_drive)
{
    std::string batch;
    for (size_t i = 0; i < runs.size(); i++) {
        const Run& r = runs[i];
        std::string io = "\\IO\\" + run_name(i);
        batch += tree_drive + "\\" + run_name(i) + " " + dos_program_path(i) + " " + io + ".IN " +
                 io + ".OUT " + io + (r.one_console ? ".OUT " : ".ERR ") + io + ".ST";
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

void write_inputs(const fs::path& io, const std::vector<Run>& runs)
{
    for (size_t i = 0; i < runs.size(); i++)
        write_text(io / (run_name(i) + ".IN"), runs[i].input);
}

std::vector<Console> read_consoles(const fs::path& io, const std::vector<Run>& runs)
{
    std::vector<Console> consoles(runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
        std::string files = (io / run_name(i)).string();
        Console& console = consoles[i];
        console.out = read_text(files + ".OUT");
        if (!runs[i].one_console)
            console.err = read_text(files + ".ERR");
        console.status = status_of(read_text(files + ".ST"));
        if (runs[i].capture_screen)
            console.screen = read_text(files + ".SCR");
    }
    return consoles;
}

}  // namespace veyrand::dos
