// veyrand-memory-bound [MEGABYTES]: the installer's peak memory against the
// size of what it updates. Runs the host installer on three updates and
// prints each run's peak RSS (from /usr/bin/time): a 1 KiB file rebuilt
// from a delta stream; a MEGABYTES file (1024 by default) rebuilt from a
// delta stream that keeps all but a changed KiB in the middle; a 64 MiB new
// file carried packed in the package; the last two again packed by zstd,
// as the host stubs' packages are by default; a 32 MiB file rebuilt from
// a prefix frame. The lh5 figures should be
// equal: all of the installer's working storage is fixed, whatever the
// sizes; zstd's add the window the package asks for (at most 32 MiB, less
// for a smaller content stream), and no more; a prefix frame the installed
// file and the new version it holds together.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/command_line.h"
#include "format/checksum.h"
#include "format/stream_form.h"
#include "timed_run.h"
#include "window/prefix_frame.h"
#include "writer/installer_file.h"
#include "writer/package_writer.h"

#include "large_update.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

const char* const PROGRAM = "veyrand-memory-bound";

struct Result {
    double seconds;
    long peak_kib;
};

Result run_installer(const fs::path& installer, const fs::path& dir)
{
    TimedRun run = run_timed(dir, "'" + installer.string() + "' >/dev/null 2>&1",
                             dir.parent_path() / "rss");
    if (run.status != 0)
        fprintf(stderr, "the installer ended with status %d\n", run.status);
    return {run.seconds, run.peak_kib};
}

void report(const char* what, const fs::path& stub, const writer::PackageDefinition& definition,
            const fs::path& work, const fs::path& app, uint64_t bytes)
{
    fs::path installer = work / "INSTALL";
    writer::write_installer(stub, build_package(definition), installer);
    Result r = run_installer(installer, app);
    printf("%-52s %10.1f MB %8.2f s   peak RSS %6ld KiB\n", what, bytes / 1e6, r.seconds,
           r.peak_kib);
    fs::remove_all(app);
    fs::create_directories(app);
}

int print_peaks(const fs::path& stub, uint64_t megabytes)
{
    fs::path work = fs::temp_directory_path() / ("veyrand-memory-" + std::to_string(getpid()));
    fs::path app = work / "app";
    fs::create_directories(app);

    writer::PackageDefinition small;
    small.entries.push_back(bench::large_update(1024, app / "APP.DAT"));
    report("update of a 1 KiB file", stub, small, work, app, 1024);

    writer::PackageDefinition large;
    large.entries.push_back(bench::large_update(megabytes << 20, app / "APP.DAT"));
    report(("update of a " + std::to_string(megabytes) + " MiB file").c_str(), stub, large, work,
           app, megabytes << 20);

    writer::PackageDefinition added;
    added.content_packing = writer::BlockPacking::packed;
    writer::PackageEntry add;
    add.record = writer::make_record(ENTRY_ADD, "", "", "NEW.DAT");
    for (uint32_t i = 0; i < (64u << 20); i++)
        add.data.push_back((uint8_t)("Veyrand memory figure\r\n"[i % 23] ^ (i >> 20)));
    add.record.new_checksum = file_checksum(add.data.data(), (uint32_t)add.data.size());
    add.record.new_size = (uint32_t)add.data.size();
    added.entries.push_back(add);
    report("new file of 64 MiB, packed", stub, added, work, app, add.data.size());

    // The large update made again: the report took its old file away.
    large.entries = {bench::large_update(megabytes << 20, app / "APP.DAT")};
    large.content_packing = added.content_packing = writer::BlockPacking::packed;
    large.content_method = added.content_method = METHOD_ZSTD;
    report(("update of a " + std::to_string(megabytes) + " MiB file, packed by zstd").c_str(), stub,
           large, work, app, megabytes << 20);
    report("new file of 64 MiB, packed by zstd", stub, added, work, app, add.data.size());

    // A prefix frame: the installer holds the installed file and the new
    // version, 32 MiB each, in its span, and no more.
    const uint32_t half = 16u << 20;
    std::string old_file(2 * half, '\0');
    for (uint32_t i = 0; i < old_file.size(); i++)
        old_file[i] = char("Veyrand prefix frames\r\n"[i % 23] ^ (i >> 16));
    // Its halves swapped, and one byte changed, which the checksum (blind
    // to the order of the halves) must see.
    std::string new_file = old_file.substr(half) + old_file.substr(0, half);
    new_file[0] ^= 1;
    std::ofstream(app / "APP.DAT", std::ios::binary).write(old_file.data(), old_file.size());
    auto bytes = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    writer::PackageDefinition framed;
    framed.content_method = METHOD_ZSTD_PREFIXED;
    writer::PackageEntry update;
    update.record = writer::make_record(ENTRY_UPDATE, "APP.DAT", "", "APP.DAT");
    update.record.old_checksum = file_checksum(bytes(old_file).data(), uint32_t(old_file.size()));
    update.record.new_checksum = file_checksum(bytes(new_file).data(), uint32_t(new_file.size()));
    update.record.old_size = uint32_t(old_file.size());
    update.record.new_size = uint32_t(new_file.size());
    update.data = {FORM_PREFIX_FRAME};
    writer::Bytes frame = window::encode_prefix_frame(bytes(old_file), bytes(new_file));
    update.data.insert(update.data.end(), frame.begin(), frame.end());
    framed.entries.push_back(update);
    report("update of a 32 MiB file by a prefix frame", stub, framed, work, app, new_file.size());
    fs::remove_all(work);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // An entry's sizes are 32-bit, so the file updated stays below 4 GiB.
    uint64_t megabytes = 1024;
    CLI::App command(
        "Runs the host installer on three updates and prints each run's peak memory: a 1 KiB\n"
        "file and a MEGABYTES file rebuilt from delta streams, a 64 MiB new file carried packed.\n"
        "The figures should be equal: the installer's working storage is fixed. Needs\n"
        "MEGABYTES of room in the temporary directory.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-memory-bound [MEGABYTES]");
    command
        .add_option("MEGABYTES", megabytes, "size of the large update, 1 to 4095 (default 1024)")
        ->check(CLI::Range(uint64_t{1}, uint64_t{4095}));
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    fs::path stub = fs::path(argv[0]).parent_path() / "veyrand-install";
    return cli::run_work(PROGRAM, [&] { return print_peaks(stub, megabytes); });
}
