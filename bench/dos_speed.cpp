// veyrand-dos-speed: how fast the MS-DOS stub writes its output on the
// machines it is for. Three cases, each an installer that veyrand-pack
// (beside this program) makes with the MS-DOS stub: one new 1 MiB program
// file from a packed package, the same with the verification pass first,
// and a delta update of a 1 MiB program (verified first, the builder's
// default). Each runs under DOSBox at fixed cycles of about a 386DX-33, a
// 486DX2-66 and a Pentium 100, timed in emulated time by CLOCK.EXE before
// and after it (the BIOS tick count, which DOSBox drives by the
// instructions it runs, so a busy host changes nothing), less the time
// between the two clocks alone: emulated seconds, and emulated instructions
// per output byte (DOSBox's fixed cycles count instructions, and its own
// DOS takes no emulated time).
//
// The profile: the same installers on the core compiled with the MS-DOS
// flags as 32-bit code over the host layer (veyrand-install-i386), counted
// by valgrind's callgrind source file by source file, so that each part's
// share of the core's instructions shows: the decoder, the checksum, the
// copies into and out of the buffers, the identification of installed files,
// the integrity check (over the whole installer: its cost for each byte
// checked, counted over the 32-bit build's own, taken over the MS-DOS
// installer's bytes), the rest of the core, and the DOS calls it makes (their
// count; under DOSBox a read or write costs about the rest of the emulated
// millisecond it starts in).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "beside_this_program.h"
#include "cli/command_line.h"
#include "dosbox_harness.h"
#include "format/integrity_record.h"
#include "writer/installer_file.h"

using namespace veyrand;
using namespace veyrand::test;

namespace {

const char* const PROGRAM = "veyrand-dos-speed";
const size_t FILE_SIZE = 1 << 20;

// Files of the programs directory, in sorted path order, cut at size: the
// same bytes every time on one machine.
std::string program_bytes(size_t size, size_t skip)
{
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator("/usr/bin"))
        if (e.is_regular_file() && !e.is_symlink())
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::string bytes;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t from = std::min(skip, file.size());
        skip -= from;
        bytes.append(file, from);
        if (bytes.size() >= size)
            break;
    }
    if (bytes.size() < size)
        throw std::runtime_error("too few programs in /usr/bin for the inputs");
    bytes.resize(size);
    return bytes;
}

// The next version of a program: small changes all through it (a few bytes
// replaced every 1 to 3 KiB, as moved addresses give), and now and then a
// run of new bytes inserted, so that the delta copies most of the file in
// pieces.
std::string next_version(const std::string& old)
{
    std::string next;
    uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    size_t i = 0;
    while (i < old.size()) {
        size_t keep = std::min(old.size() - i, (size_t)(1024 + random() % 2048));
        next.append(old, i, keep);
        i += keep;
        for (int k = 0; k < 4 && i < old.size(); k++, i++)
            next.push_back((char)random());
        if (random() % 16 == 0)
            for (int k = 0; k < 200; k++)
                next.push_back((char)random());
    }
    next.resize(std::min(next.size(), FILE_SIZE));
    return next;
}

struct Case {
    std::string name;
    Tree before, after;
    std::vector<std::string> options;
    size_t output_bytes;
    fs::path installer;  // on the MS-DOS stub
    fs::path profiled;   // on veyrand-install-i386
};

// The i386 profile build is no stub the builder takes: its installer is the
// MS-DOS installer's package behind it, the records made again over it.
void write_profiled(const fs::path& dos_installer, const fs::path& dos_stub_file,
                    const fs::path& stub, const fs::path& out)
{
    writer::Bytes bytes = writer::read_file_bytes(dos_installer);
    std::span<const uint8_t> blocks = std::span<const uint8_t>(bytes).subspan(
        fs::file_size(dos_stub_file) + INTEGRITY_AREA_SIZE);
    writer::Bytes package = writer::integrity_area(blocks);
    package.insert(package.end(), blocks.begin(), blocks.end());
    writer::write_installer(stub, package, out);
}

std::vector<Case> make_cases(const fs::path& pack, const fs::path& dos_stub_file,
                             const fs::path& dir)
{
    std::string program = program_bytes(FILE_SIZE, 0);
    std::string old_program = program_bytes(FILE_SIZE, 3 * FILE_SIZE);
    std::vector<Case> cases;
    cases.push_back(
        {"new 1 MiB file", {}, {{"NEW.EXE", program}}, {"--no-verify-first"}, FILE_SIZE, {}, {}});
    cases.push_back(
        {"new 1 MiB file, verify first", {}, {{"NEW.EXE", program}}, {}, FILE_SIZE, {}, {}});
    std::string next = next_version(old_program);
    cases.push_back({"delta update of a 1 MiB program",
                     {{"PROGRAM.EXE", old_program}},
                     {{"PROGRAM.EXE", next}},
                     {},
                     next.size(),
                     {},
                     {}});
    for (size_t k = 0; k < cases.size(); k++) {
        Case& c = cases[k];
        fs::path old_tree = dir / ("old" + std::to_string(k));
        fs::path new_tree = dir / ("new" + std::to_string(k));
        fs::create_directories(old_tree);
        write_tree(old_tree, c.before);
        write_tree(new_tree, c.after);
        c.installer = dir / ("DOS" + std::to_string(k) + ".EXE");
        std::vector<std::string> args = {
            "build",  old_tree.string(),      new_tree.string(), "-o", c.installer.string(),
            "--stub", dos_stub_file.string(), "--no-progress"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult made = run_program(pack, dir, "", args);
        if (made.status != 0)
            throw std::runtime_error("veyrand-pack failed:\n" + made.err);
        fs::path profile_stub = beside_this_program("veyrand-install-i386");
        if (fs::exists(profile_stub)) {
            c.profiled = dir / ("I386" + std::to_string(k) + ".EXE");
            write_profiled(c.installer, dos_stub_file, profile_stub, c.profiled);
        }
    }
    return cases;
}

const double SECONDS_PER_TICK = 65536.0 / 1193182.0;

// The three numbers that CLOCK.EXE writes: the tick it started in, the
// turns of its loop left of that tick, and the turns of a whole tick.
struct ClockReading {
    double tick = 0, left = 0, whole = 1;
};

ClockReading clock_reading(const dosbox::Console& console)
{
    ClockReading c;
    std::istringstream in(console.out);
    if (!(in >> c.tick >> c.left >> c.whole) || c.whole <= 0)
        throw std::runtime_error("CLOCK.EXE gave no reading: " + console.out);
    return c;
}

// The emulated seconds from the end of one CLOCK.EXE to the start of the
// next, with the case's installer run between them (none: nothing between),
// in one DOSBox start; a run that does not leave the new tree is an error.
// The first clock ends just after its second tick begins; the last began
// left / whole ticks before its first tick ended.
double emulated_seconds(const Case* c, const fs::path& clock, int cycles)
{
    Scratch work;
    dosbox::Batch batch(work.path(), dos_helper());
    batch.set_cycles(cycles);
    size_t first = batch.add({});
    size_t run = c ? batch.add({}) : 0;
    size_t last = batch.add({});
    for (size_t k = 0; k < batch.size(); k++)
        fs::create_directories(batch.tree_path(k));
    fs::copy_file(clock, batch.program_path(first));
    fs::copy_file(clock, batch.program_path(last));
    if (c) {
        write_tree(batch.tree_path(run), c->before);
        fs::copy_file(c->installer, batch.program_path(run));
    }
    if (batch.run() != dosbox::BoxEnd::finished)
        throw std::runtime_error("DOSBox did not finish:\n" + batch.dosbox_output());
    if (c) {
        Tree after = read_tree(batch.tree_path(run));
        bool written = true;
        for (const auto& [name, contents] : c->after) {
            auto found = after.find(name);
            written = written && found != after.end() && found->second == contents;
        }
        if (batch.console(run).status != 0 || !written)
            throw std::runtime_error(c->name + ": the installer did not end as expected");
    }
    ClockReading a = clock_reading(batch.console(first));
    ClockReading b = clock_reading(batch.console(last));
    // The clocks read the tick count's low 16 bits, which may wrap between them.
    double whole_ticks = b.tick >= a.tick ? b.tick - a.tick : b.tick + 65536 - a.tick;
    double ticks = whole_ticks + 1 - b.left / b.whole - 2;
    return ticks * SECONDS_PER_TICK;
}

double best_seconds(const Case* c, const fs::path& clock, int cycles, int tries)
{
    double best = 1e9;
    for (int i = 0; i < tries; i++)
        best = std::min(best, emulated_seconds(c, clock, cycles));
    return best;
}

// The part of the core that a source file of the profile belongs to.
std::string part_of(const std::string& file)
{
    auto has = [&file](const char* name) { return file.find(name) != std::string::npos; };
    if (has("package/block_decoder"))
        return "decode";
    if (has("format/checksum"))
        return "checksum";
    if (has("package/block_stream") || has("update/target_writer") || has("update/delta_apply") ||
        has("update/source_reader") || has("update/add_file") || has("update/rebuild") ||
        has("base/text"))
        return "copy";
    if (has("update/locate"))
        return "identify";
    if (has("format/crc32") || has("format/integrity") || has("package/integrity"))
        return "integrity";
    if (has("installer/platform/") || !has("installer/"))
        return "host layer";
    return "rest";
}

struct Profile {
    std::map<std::string, uint64_t> parts;  // instructions by part
    uint64_t dos_calls = 0;                 // calls of the DOS services by the core
};

// Reads callgrind's output: costs by the source file of each instruction
// (fl=, fi= and fe= name it, inlined code under its own file), leaving out
// the inclusive costs of calls, and counting calls from the core into the
// DOS services.
Profile read_callgrind(const fs::path& out)
{
    std::ifstream in(out);
    std::map<std::string, std::string> files, functions;
    auto name_of = [](std::map<std::string, std::string>& names, const std::string& field) {
        // "(id) name" the first time, "(id)" after.
        size_t close = field.find(')');
        if (field.empty() || field[0] != '(' || close == std::string::npos)
            return field;
        std::string id = field.substr(0, close + 1);
        if (close + 2 <= field.size())
            names[id] = field.substr(close + 2);
        return names[id];
    };
    Profile p;
    std::string file, function_file, callee;
    bool call_cost = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        char first = line[0];
        if (std::isdigit((unsigned char)first) || first == '+' || first == '-' || first == '*') {
            std::istringstream fields(line);
            std::string position;
            uint64_t cost = 0;
            fields >> position >> cost;
            if (!call_cost)
                p.parts[part_of(file)] += cost;
            call_cost = false;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "fl") {
            function_file = file = name_of(files, value);
        } else if (key == "fi" || key == "fe") {
            file = name_of(files, value);
        } else if (key == "fn") {
            file = function_file;
        } else if (key == "cfi" || key == "cfl") {
            name_of(files, value);
        } else if (key == "cfn") {
            callee = name_of(functions, value);
        } else if (key == "calls") {
            call_cost = true;
            std::string part = part_of(file);
            bool from_core = part != "host layer";
            static const char* const services[] = {
                "open_file(",    "create_file(",    "create_unique_file(", "read_handle(",
                "write_handle(", "seek_handle(",    "close_handle(",       "delete_file(",
                "rename_file(",  "make_directory(", "remove_directory(",   "find_first(",
                "find_next(",    "set_file_time(",  "read_line(",          "display_char("};
            for (const char* s : services)
                if (from_core && callee.rfind(s, 0) == 0)
                    p.dos_calls += std::stoull(value);
        }
        if (key == "fn")
            name_of(functions, value);
    }
    return p;
}

Profile profile_case(const Case& c, const fs::path& dir)
{
    fs::path work = dir / "profile";
    fs::remove_all(work);
    fs::create_directories(work);
    write_tree(work, c.before);
    fs::path out = dir / "callgrind.out";
    RunResult run = run_program("/usr/bin/valgrind", work, "",
                                {"--tool=callgrind", "--callgrind-out-file=" + out.string(),
                                 "--compress-strings=yes", "--compress-pos=no",
                                 c.profiled.string()});
    if (run.status != 0)
        throw std::runtime_error(c.name + ": the profiled run failed:\n" + run.err);
    return read_callgrind(out);
}

int print_figures(const fs::path& pack, const fs::path& stub, const std::vector<int>& cycle_list,
                  int tries, bool profile)
{
    Scratch scratch;
    std::vector<Case> cases = make_cases(pack, stub, scratch.path());
    std::printf("MS-DOS stub %s (%ju bytes) under DOSBox, least of %d; s: emulated seconds,"
                " i/B: emulated instructions per output byte\n",
                stub.c_str(), (uintmax_t)fs::file_size(stub), tries);
    std::printf("%-34s", "case");
    for (int cycles : cycle_list)
        std::printf("  %6d: s     i/B", cycles);
    std::printf("\n");
    fs::path clock = beside_this_program("CLOCK.EXE");
    std::map<int, double> start;
    for (int cycles : cycle_list)
        start[cycles] = best_seconds(nullptr, clock, cycles, tries);
    for (const Case& c : cases) {
        std::printf("%-34s", c.name.c_str());
        for (int cycles : cycle_list) {
            double s = best_seconds(&c, clock, cycles, tries) - start[cycles];
            std::printf("  %10.2f %6.1f", s, s * cycles * 1000 / c.output_bytes);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    if (!profile)
        return 0;
    if (cases[0].profiled.empty()) {
        std::printf("no profile: veyrand-install-i386 was not built (Debian g++-multilib)\n");
        return 0;
    }
    std::printf("\nprofile (callgrind over veyrand-install-i386): the core's instructions per"
                " output byte by part\n(the integrity check covers the whole installer: its"
                " instructions for each byte checked,\ncounted on this build's, whose stub has"
                " %ju bytes, are taken over the MS-DOS installer's bytes)\n",
                (uintmax_t)fs::file_size(cases[0].profiled) -
                    (uintmax_t)fs::file_size(cases[0].installer) + (uintmax_t)fs::file_size(stub));
    const char* const parts[] = {"decode", "checksum", "copy", "identify", "integrity", "rest"};
    std::printf("%-34s", "case");
    for (const char* part : parts)
        std::printf(" %9s", part);
    std::printf(" %9s %9s\n", "core", "DOS calls");
    for (const Case& c : cases) {
        Profile p = profile_case(c, scratch.path());
        // The check's cost grows with the bytes it reads: on the MS-DOS
        // installer it reads that many, not the 32-bit build's.
        p.parts["integrity"] = (uint64_t)((double)p.parts["integrity"] *
                                          (double)fs::file_size(c.installer) /
                                          (double)fs::file_size(c.profiled));
        uint64_t core = 0;
        for (const char* part : parts)
            core += p.parts[part];
        std::printf("%-34s", c.name.c_str());
        for (const char* part : parts)
            std::printf(" %5.1f %2.0f%%", (double)p.parts[part] / c.output_bytes,
                        100.0 * p.parts[part] / core);
        std::printf(" %9.1f %9ju\n", (double)core / c.output_bytes, (uintmax_t)p.dos_calls);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pack = beside_this_program("veyrand-pack").string();
    std::vector<int> cycles = {7000, 26800, 77000};
    int tries = 3;
    bool no_profile = false;
    std::string stub = dos_stub().string();
    CLI::App command(
        "Times the MS-DOS stub under DOSBox on three cases (a new 1 MiB file from a packed\n"
        "package, the same with the verification pass, a delta update of a 1 MiB\n"
        "program) at fixed cycles of about a 386DX-33, a 486DX2-66 and a Pentium 100:\n"
        "emulated seconds and instructions per output byte; then the core's\n"
        "instructions by part, counted by callgrind on its 32-bit build. Needs DOSBox\n"
        "and valgrind.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-dos-speed [options] [VEYRAND_PACK]");
    command
        .add_option("VEYRAND_PACK", pack,
                    "the package builder (default: veyrand-pack beside this program)")
        ->check(CLI::ExistingFile);
    command.add_option("--cycles", cycles, "DOSBox's fixed cycles (default: 7000 26800 77000)");
    command.add_option("--tries", tries, "runs of each, the least taken (default: 3)")
        ->check(CLI::PositiveNumber);
    command.add_flag("--no-profile", no_profile, "leave out the callgrind profile");
    command
        .add_option("--stub", stub, "the MS-DOS stub to time (default: the build's INSTALL.EXE)")
        ->check(CLI::ExistingFile);
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    return cli::run_work(PROGRAM,
                         [&] { return print_figures(pack, stub, cycles, tries, !no_profile); });
}
