// veyrand-dos-figures: the MS-DOS stub's sizes against its 64 KiB code and
// data segments, the memory its start-up asks MS-DOS for, the DOSBox run
// time of the demo update, which veyrand-pack (beside this program, or the
// path given as the first argument) makes with the MS-DOS stub, and the
// integrity check's share of a run that adds a megabyte.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "beside_this_program.h"
#include "cli/command_line.h"
#include "demo_trees.h"
#include "dosbox_harness.h"
#include "format/checksum.h"

using namespace veyrand;
using namespace veyrand::test;

namespace {

const char* const PROGRAM = "veyrand-dos-figures";
// A double, so that the shares keep their fraction: 45000 bytes give 100 * 45000 / 65536 = 68.7,
// where whole-number division would give 68.
const double SEGMENT = 65536;

// Finds the first place in the link map where a lowercase hexadecimal number stands before "name =
// " and returns that number: "0x00001a2c   code_size = " gives 6700. The name goes into the
// pattern unescaped, so it must hold no regex characters. A map without the symbol throws.
uint32_t map_symbol(const std::string& map, const std::string& name)
{
    std::smatch m;
    if (!std::regex_search(map, m, std::regex("0x([0-9a-f]+) +" + name + " = ")))
        throw std::runtime_error("no " + name + " in the link map");
    return static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
}

// Wall-clock seconds of the host, so DOSBox's own start is in them. run_batches takes a vector, so
// the batch is moved into one and back again, which lets the caller read its results afterwards.
double seconds_of(DosBatch& batch)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<DosBatch> one;
    one.push_back(std::move(batch));
    run_batches(one);
    batch = std::move(one[0]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least time of several runs, since other work on the host can only add to one. Without an
// installer the batch stays empty and the time is that of starting DOSBox alone, which callers
// subtract. Each try builds a new batch from the before tree, because a run changes the tree it
// works on.
double best_dosbox_seconds(const std::optional<fs::path>& installer, const Tree& before, int tries,
                           int cycles, int expected_status = 0)
{
    double best = 1e9;
    for (int i = 0; i < tries; i++) {
        DosBatch batch;
        batch.set_cycles(cycles);
        if (installer) {
            size_t run = batch.add(DosRun{before, {}, "", {}, {}, {}, false});
            fs::copy_file(*installer, batch.installer_path(run));
        }
        best = std::min(best, seconds_of(batch));
        if (!installer)
            continue;
        const DosResult& r = batch.result(0);
        // A run meant to succeed must also leave files behind. A run meant to be refused is judged
        // by its status alone, as it may start from an empty tree and leave it empty.
        if (r.run.status != expected_status || (expected_status == 0 && r.after.empty()))
            throw std::runtime_error("the installer did not end as expected under DOSBox");
    }
    return best;
}

// About a megabyte of C headers from this machine, in sorted path order.
std::string header_text(size_t size)
{
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator("/usr/include"))
        if (e.is_regular_file() && e.path().extension() == ".h")
            paths.push_back(e.path());
    // Directory iteration has no set order; without the sort the text, and so the package size and
    // times, could differ between runs on one machine.
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (text.size() >= size)
            break;
    }
    // The last file read usually overshoots the size and is cut here. With too few headers the
    // text stays shorter, where a plain resize would pad it with zero bytes.
    text.resize(std::min(text.size(), size));
    return text;
}

// The integrity check's share of a run: one new file of header text from a
// packed package. The check alone is a run refused for a changed content
// byte, which it finds only once it has read the whole package, less a run
// refused before the check, for a byte appended to the file.
void integrity_check_figures(const fs::path& dir, int tries)
{
    std::string text = header_text(1 << 20);
    writer::PackageDefinition definition;
    definition.content_packing = writer::BlockPacking::packed;
    writer::PackageEntry add;
    add.record = writer::make_record(ENTRY_ADD, "", "", "BIG.TXT");
    add.data = bytes_of(text);
    // The size and checksum describe the unpacked text, so they are filled in once the data is in
    // place.
    add.record.new_size = static_cast<uint32_t>(text.size());
    add.record.new_checksum = file_checksum(add.data.data(), add.record.new_size);
    definition.entries.push_back(add);
    writer::Bytes package = build_package(definition);
    writer::Bytes changed = package, appended = package;
    // Flipping one bit keeps the package's length, so this copy differs from the good one in
    // content only.
    changed[changed.size() - 5] ^= 1;
    appended.push_back(0);
    fs::path whole = dir / "WHOLE.EXE", refused = dir / "CHANGED.EXE", early = dir / "APPENDED.EXE";
    writer::write_installer(dos_stub(), package, whole);
    writer::write_installer(dos_stub(), changed, refused);
    writer::write_installer(dos_stub(), appended, early);
    std::printf("integrity check: %zu-byte new file from a %zu-byte package\n", text.size(),
                package.size());
    for (int cycles : {100000, 10000}) {
        double start_only = best_dosbox_seconds(std::nullopt, {}, tries, cycles);
        double run = best_dosbox_seconds(whole, {}, tries, cycles) - start_only;
        // Both refused runs include the DOSBox start, so it cancels out here and start_only is not
        // taken off again. With a start of 1.0 s, a whole run of 5.0 s and refusals at 2.5 s and
        // 1.2 s, the run is 4.0 s and the check 1.3 s, or 32.5%.
        double check = best_dosbox_seconds(refused, {}, tries, cycles, RESULT_BAD_PACKAGE) -
                       best_dosbox_seconds(early, {}, tries, cycles, RESULT_BAD_PACKAGE);
        std::printf(
            "  cycles=fixed %-6d  the run %.2f s, the check in it %.2f s (%.1f%%; best of %d)\n",
            cycles, run, check, 100 * check / run, tries);
    }
}

int print_figures(const fs::path& pack)
{
    // The link map is looked for beside the stub, under its full name with ".map" added. If it
    // can't be opened the text stays empty and the first map_symbol call throws.
    std::ifstream map_file(dos_stub().string() + ".map");
    std::string map((std::istreambuf_iterator<char>(map_file)), std::istreambuf_iterator<char>());
    uint32_t code = map_symbol(map, "code_size");
    uint32_t static_data = map_symbol(map, "static_data_size");
    // A paragraph is 16 bytes: 3000 of them take 48000 bytes and leave 17536 of the segment. The
    // subtraction below is signed, so a need above 4096 paragraphs shows as a negative number.
    uint32_t paragraphs = map_symbol(map, "needed_paragraphs");
    std::printf("MS-DOS stub %s\n", dos_stub().c_str());
    std::printf("  file                 %7ju bytes\n",
                static_cast<uintmax_t>(fs::file_size(dos_stub())));
    std::printf("  code segment         %7u bytes  %5.1f%% of 64 KiB\n", code,
                100 * code / SEGMENT);
    std::printf("  static data          %7u bytes  %5.1f%% of 64 KiB\n", static_data,
                100 * static_data / SEGMENT);
    // The start-up refuses to run with less memory than this from MS-DOS.
    std::printf("  data segment needed  %7u paragraphs with the 4 KiB stack, %lld bytes of the"
                " 64 KiB left\n",
                paragraphs, 65536LL - 16LL * paragraphs);

    Scratch scratch;
    DemoTrees demo = demo_trees();
    fs::path installer = scratch / "UPDATE.EXE";
    build_demo_installer(pack, scratch.path(), "dos", installer);
    size_t tree_bytes = 0;
    for (const auto& [name, contents] : demo.release)
        tree_bytes += contents.size();
    std::printf("demo update: %ju-byte installer, release tree of %zu bytes\n",
                static_cast<uintmax_t>(fs::file_size(installer)), tree_bytes);
    const int tries = 3;
    for (int cycles : {100000, 10000}) {
        // Measured anew for each cycle setting, as the start-up time may depend on it.
        double start_only = best_dosbox_seconds(std::nullopt, {}, tries, cycles);
        double with_update = best_dosbox_seconds(installer, demo.installed, tries, cycles);
        std::printf("  cycles=fixed %-6d  DOSBox start alone %.2f s, with the update %.2f s:"
                    " the update %.2f s (best of %d)\n",
                    cycles, start_only, with_update, with_update - start_only, tries);
    }
    integrity_check_figures(scratch.path(), tries);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pack = beside_this_program("veyrand-pack").string();
    CLI::App command(
        "Prints the MS-DOS stub's sizes against its 64 KiB code and data segments, the\n"
        "memory its start-up asks MS-DOS for, and the DOSBox run time of the demo update\n"
        "(best of three, at 100000 and at 10000 fixed cycles), which VEYRAND_PACK makes\n"
        "with the MS-DOS stub, and the integrity check's share of a run that adds a\n"
        "megabyte. Needs DOSBox.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-dos-figures [VEYRAND_PACK]");
    command
        .add_option("VEYRAND_PACK", pack,
                    "the package builder (default: veyrand-pack beside this program)")
        ->check(CLI::ExistingFile);
    // A result of zero or more is the exit status to end with; a negative one means that the work
    // should go on.
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    return cli::run_work(PROGRAM, [&] { return print_figures(pack); });
}
