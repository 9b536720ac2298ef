// veyrand-bit-flips [VEYRAND_PACK]: single-bit damage anywhere in a real
// installer, its stub included, and the installer cut short. Builds the
// demo update with the host stub, the MS-DOS stub and, when asked, the arm64
// stub, flips one bit at a time at offsets spread over the whole file (one
// random offset in each of as many equal stretches as there are flips, a
// random bit of it), cuts the file at evenly spaced lengths (a download that
// broke off), runs each damaged installer on a fresh copy of the old tree
// (the host one directly, with a time limit, the arm64 one likewise under
// qemu-aarch64; the MS-DOS one under DOSBox, many runs to one DOSBox start)
// and counts how each run ended: refused with status 2 and the tree
// untouched, harmless (it ran and the tree is the new release), crashed (a
// signal, a hang, or no start), ended otherwise with the tree untouched, or
// changed the tree wrongly.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "beside_this_program.h"
#include "cli/command_line.h"
#include "demo_trees.h"
#include "dosbox_harness.h"
#include "support/harsh_run.h"
#include "system/process.h"
#ifdef VEYRAND_WINE_RUNS
#include "wine_harness.h"
#endif

using namespace veyrand;
using namespace veyrand::test;

namespace {

const char* const PROGRAM = "veyrand-bit-flips";
const std::string UNREADABLE = "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n";

enum Outcome { REFUSED, HARMLESS, CRASHED, OTHER, WRONG, OUTCOMES };
const char* const OUTCOME_NAMES[OUTCOMES] = {
    "refused with status 2, tree untouched", "harmless (ran, tree correct)",
    "crashed (signal, hang or no start)", "ended otherwise, tree untouched",
    "changed the tree wrongly"};

// One damaged installer: a bit flipped at offset, or with mask 0 the
// file cut to offset bytes.
struct Flip {
    size_t offset;
    uint8_t mask;
};

// One flip in each of count equal stretches of size bytes.
std::vector<Flip> spread_flips(size_t size, size_t count, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<Flip> flips;
    for (size_t i = 0; i < count; i++) {
        size_t from = size * i / count, to = std::max(from + 1, size * (i + 1) / count);
        flips.push_back({from + gen() % (to - from), static_cast<uint8_t>(1u << (gen() % 8))});
    }
    return flips;
}

// count cuts at evenly spaced lengths between the empty and the whole file.
std::vector<Flip> spread_cuts(size_t size, size_t count)
{
    std::vector<Flip> cuts;
    for (size_t i = 0; i < count; i++)
        cuts.push_back({size * (i + 1) / (count + 1), 0});
    return cuts;
}

Outcome classify(const RunResult& run, bool crashed, const Tree& after, const DemoTrees& demo)
{
    if (after == demo.installed) {
        if (run.status == RESULT_BAD_PACKAGE && run.err == UNREADABLE && run.out.empty())
            return REFUSED;
        return crashed ? CRASHED : OTHER;
    }
    if (after == demo.release && run.status == RESULT_COMPLETE)
        return HARMLESS;
    return WRONG;
}

struct Tally {
    size_t count[OUTCOMES] = {};
    // What was at the offsets of the runs that did not end refused or
    // harmless, for telling where in the file they lie.
    std::vector<std::string> notes;
};

void note(Tally& t, Outcome o, const Flip& f, const std::string& how)
{
    t.count[o]++;
    if (o != REFUSED && o != HARMLESS)
        t.notes.push_back(
            (f.mask == 0 ? "cut to " + std::to_string(f.offset) + " bytes"
                         : "offset " + std::to_string(f.offset) + " ^ " + std::to_string(f.mask)) +
            ": " + OUTCOME_NAMES[o] + " (" + how + ")");
}

writer::Bytes flipped(const writer::Bytes& installer, const Flip& f)
{
    if (f.mask == 0)
        return writer::Bytes(installer.begin(), installer.begin() + ptrdiff_t(f.offset));
    writer::Bytes b = installer;
    b[f.offset] ^= f.mask;
    return b;
}

// Given an emulator, each runs under it.
Tally host_sweep(const fs::path& installer, const std::vector<Flip>& flips, const DemoTrees& demo,
                 const fs::path& emulator = {})
{
    const writer::Bytes whole = writer::read_file_bytes(installer);
    Tally t;
    std::mutex lock;
    for_each_parallel(flips.size(), [&](size_t i) {
        Scratch scratch;
        fs::path app = scratch / "app";
        write_tree(app, demo.installed);
        fs::path damaged = scratch / "INSTALL";
        // An empty stub: the damaged bytes are the whole installer.
        write_installer_file("/dev/null", flipped(whole, flips[i]), damaged);
        // A file the kernel cannot start (headers cut or damaged) is no
        // start.
        HarshResult r;
        std::string not_started;
        try {
            r = run_harsh(damaged, app, scratch.path(), {}, 10, emulator);
        } catch (const std::runtime_error& e) {
            not_started = e.what();
            not_started = "no start: " + not_started.substr(not_started.rfind(": ") + 2);
        }
        Outcome o = classify(RunResult{r.out, r.err, r.status},
                             r.signal != 0 || r.timed_out || !not_started.empty(), read_tree(app),
                             demo);
        std::string how = !not_started.empty() ? not_started
                          : r.timed_out        ? "timed out"
                          : r.signal           ? "signal " + std::to_string(r.signal)
                                               : "status " + std::to_string(r.status);
        std::lock_guard<std::mutex> guard(lock);
        note(t, o, flips[i], how);
    });
    return t;
}

// Runs the damaged installers of flips under DOSBox, several batches side
// by side. A run that hangs ends its batch at the time limit: it is the
// first that did not finish, and those behind it go to the next round.
// A run that did not end refused or harmless runs again alone, since a
// program that ran wild before it may have damaged DOSBox's memory.
Tally dos_sweep(const fs::path& installer, const std::vector<Flip>& flips, const DemoTrees& demo)
{
    const writer::Bytes whole = writer::read_file_bytes(installer);
    // Small batches, many side by side: a hang costs its batch the time
    // limit, and the runs behind it a round of their own.
    const size_t PER_BATCH = 10, BATCHES = 8;
    Tally t;
    std::vector<size_t> waiting(flips.size());
    for (size_t i = 0; i < flips.size(); i++)
        waiting[i] = i;
    std::vector<size_t> suspects;
    while (!waiting.empty()) {
        size_t batches_count = std::min<size_t>(BATCHES,
                                                (waiting.size() + PER_BATCH - 1) / PER_BATCH);
        std::vector<DosBatch> batches(batches_count);
        std::vector<std::vector<size_t>> in(batches_count);
        for (size_t k = 0; k < waiting.size() && k < batches_count * PER_BATCH; k++) {
            DosBatch& b = batches[k % batches_count];
            b.set_time_limit(std::chrono::seconds(15));
            size_t run = b.add(DosRun{demo.installed, {}, "", {}, {}});
            writer::write_file_bytes(b.installer_path(run), flipped(whole, flips[waiting[k]]));
            in[k % batches_count].push_back(waiting[k]);
        }
        size_t taken = std::min(waiting.size(), batches_count * PER_BATCH);
        std::vector<size_t> next(waiting.begin() + ptrdiff_t(taken), waiting.end());
        run_batches(batches);
        for (size_t b = 0; b < batches_count; b++) {
            for (size_t r = 0; r < in[b].size(); r++) {
                const DosResult& res = batches[b].result(r);
                if (res.run.status == -1) {
                    suspects.push_back(in[b][r]);
                    next.insert(next.end(), in[b].begin() + ptrdiff_t(r + 1), in[b].end());
                    break;
                }
                Outcome o = classify(res.run, false, res.after, demo);
                if (o == REFUSED || o == HARMLESS)
                    note(t, o, flips[in[b][r]], "");
                else
                    suspects.push_back(in[b][r]);
            }
        }
        waiting = next;
    }
    for (size_t from = 0; from < suspects.size(); from += BATCHES) {
        size_t n = std::min(BATCHES, suspects.size() - from);
        std::vector<DosBatch> alone(n);
        for (size_t k = 0; k < n; k++) {
            alone[k].set_time_limit(std::chrono::seconds(15));
            alone[k].add(DosRun{demo.installed, {}, "", {}, {}});
            writer::write_file_bytes(alone[k].installer_path(0),
                                     flipped(whole, flips[suspects[from + k]]));
        }
        run_batches(alone);
        for (size_t k = 0; k < n; k++) {
            const DosResult& res = alone[k].result(0);
            bool crashed = res.run.status == -1;
            Outcome o = classify(res.run, crashed, res.after, demo);
            note(t, o, flips[suspects[from + k]],
                 crashed ? "did not end" : "status " + std::to_string(res.run.status));
        }
    }
    return t;
}

#ifdef VEYRAND_WINE_RUNS
// Runs the damaged installers of flips under wine, many runs to one start
// of wine. A run that hangs stops its batch at the time limit: it is the
// first without a status, and those behind it go to the next batch.
Tally windows_sweep(const fs::path& installer, const std::vector<Flip>& flips,
                    const DemoTrees& demo)
{
    const writer::Bytes whole = writer::read_file_bytes(installer);
    const size_t PER_BATCH = 200;
    Tally t;
    size_t next = 0;
    while (next < flips.size()) {
        Scratch scratch;
        std::vector<WineRun> runs;
        for (size_t k = next; k < flips.size() && runs.size() < PER_BATCH; k++) {
            fs::path at = scratch / std::to_string(k);
            write_tree(at, demo.installed);
            writer::write_file_bytes(at.string() + ".exe", flipped(whole, flips[k]));
            runs.push_back({at.string() + ".exe", at, "", ""});
        }
        std::vector<RunResult> results = run_under_wine(runs, 120);
        for (size_t r = 0; r < results.size(); r++, next++) {
            fs::path at = scratch / std::to_string(next);
            bool hung = results[r].status == -1;
            Outcome o = classify(results[r], hung, read_tree(at), demo);
            // Windows does not start a program whose headers or sections
            // are cut or damaged: cmd says so, with status 9009.
            std::string how = hung ? "did not end"
                              : results[r].status == 9009
                                  ? "no start"
                                  : "status " + std::to_string(results[r].status);
            if (results[r].status == 9009 && o == OTHER)
                o = CRASHED;
            note(t, o, flips[next], how);
            if (hung) {
                next++;
                break;
            }
        }
    }
    return t;
}
#else
Tally windows_sweep(const fs::path&, const std::vector<Flip>&, const DemoTrees&)
{
    throw std::runtime_error("the Windows runs need wine and the Windows stub, which this build "
                             "lacks");
}
fs::path windows_stub() { return beside_this_program("veyrand-install-windows.exe"); }
#endif

void print_tally(const char* what, const fs::path& installer, size_t stub_size, const Tally& t,
                 const char* damages)
{
    size_t total = 0;
    for (size_t c : t.count)
        total += c;
    std::printf("%s: %ju-byte installer (stub %zu bytes), %zu %s\n", what,
                static_cast<uintmax_t>(fs::file_size(installer)), stub_size, total, damages);
    for (int o = 0; o < OUTCOMES; o++)
        std::printf("  %-40s %5zu  %6.2f%%\n", OUTCOME_NAMES[o], t.count[o],
                    total ? 100.0 * double(t.count[o]) / double(total) : 0.0);
    std::vector<std::string> notes = t.notes;
    std::sort(notes.begin(), notes.end());
    for (const std::string& n : notes)
        std::printf("    %s\n", n.c_str());
}

struct Counts {
    size_t host_flips = 2000, dos_flips = 1000, arm64_flips = 0, windows_flips = 0;
    size_t host_cuts = 1000, dos_cuts = 300, arm64_cuts = 0, windows_cuts = 0;
};

int sweep(const fs::path& pack, const Counts& counts, uint32_t seed)
{
    Scratch scratch;
    DemoTrees demo = demo_trees();
    struct Stub {
        const char* name;
        const char* option;
        size_t flips, cuts;
        fs::path file;
    };
    const Stub stubs[] = {{"host stub", "host", counts.host_flips, counts.host_cuts, host_stub()},
                          {"MS-DOS stub", "dos", counts.dos_flips, counts.dos_cuts, dos_stub()},
                          {"arm64 stub (qemu-aarch64)", "linux-arm64", counts.arm64_flips,
                           counts.arm64_cuts, beside_this_program("veyrand-install-arm64")},
                          {"Windows stub (wine)", "windows", counts.windows_flips,
                           counts.windows_cuts, windows_stub()}};
    for (const Stub& s : stubs) {
        if (s.flips == 0 && s.cuts == 0)
            continue;
        std::string option = s.option;
        std::optional<fs::path> emulator;
        if (option == "linux-arm64" && !(emulator = system::find_on_path("qemu-aarch64")))
            throw std::runtime_error("the arm64 runs need qemu-aarch64 (Debian's qemu-user)");
        fs::path installer = scratch / (option + ".EXE");
        build_demo_installer(pack, scratch.path(), option, installer);
        const std::pair<std::vector<Flip>, const char*> kinds[] = {
            {spread_flips(fs::file_size(installer), s.flips, seed), "single-bit flips"},
            {spread_cuts(fs::file_size(installer), s.cuts), "cuts"}};
        for (const auto& [damages, what] : kinds) {
            if (damages.empty())
                continue;
            Tally t = option == "dos"       ? dos_sweep(installer, damages, demo)
                      : option == "windows" ? windows_sweep(installer, damages, demo)
                      : option == "host"    ? host_sweep(installer, damages, demo)
                                            : host_sweep(installer, damages, demo, *emulator);
            print_tally(s.name, installer, fs::file_size(s.file), t, what);
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pack = beside_this_program("veyrand-pack").string();
    Counts counts;
    uint32_t seed = 18;
    CLI::App command(
        "Flips single bits anywhere in the demo installer, built by VEYRAND_PACK with the\n"
        "host stub, with the MS-DOS stub (run under DOSBox) and, given --arm64-flips or\n"
        "--arm64-cuts, with the arm64 stub (run under qemu-aarch64), given --windows-flips\n"
        "or --windows-cuts, with the Windows stub (run under wine, many runs to one start),\n"
        "and cuts it short at evenly spaced lengths, runs each on a fresh copy of the old\n"
        "tree and counts how the runs ended: refused with status 2 and the tree untouched,\n"
        "harmless, crashed, ended otherwise, or changed the tree wrongly.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-bit-flips [VEYRAND_PACK] [OPTIONS]");
    command
        .add_option("VEYRAND_PACK", pack,
                    "the package builder (default: veyrand-pack beside this program)")
        ->check(CLI::ExistingFile);
    command.add_option("--host-flips", counts.host_flips,
                       "flips in the host installer (default 2000)");
    command.add_option("--dos-flips", counts.dos_flips,
                       "flips in the MS-DOS installer (default 1000)");
    command.add_option("--arm64-flips", counts.arm64_flips,
                       "flips in the arm64 installer, run under qemu-aarch64 (default 0)");
    command.add_option("--host-cuts", counts.host_cuts,
                       "cuts of the host installer (default 1000)");
    command.add_option("--dos-cuts", counts.dos_cuts, "cuts of the MS-DOS installer (default 300)");
    command.add_option("--arm64-cuts", counts.arm64_cuts,
                       "cuts of the arm64 installer, run under qemu-aarch64 (default 0)");
    command.add_option("--windows-flips", counts.windows_flips,
                       "flips in the Windows installer, run under wine (default 0)");
    command.add_option("--windows-cuts", counts.windows_cuts,
                       "cuts of the Windows installer, run under wine (default 0)");
    command.add_option("--seed", seed, "the offsets' and bits' seed (default 18)");
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    return cli::run_work(PROGRAM, [&] { return sweep(pack, counts, seed); });
}
