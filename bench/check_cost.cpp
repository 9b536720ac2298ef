// veyrand-check-cost [INPUT [MEGABYTES]]: what the installer's proof of its
// package costs against the whole run it guards. Builds a packed package
// that adds INPUT (cut to MEGABYTES, 16 by default; without INPUT, text
// from /usr/include) as new files of 1 MiB each, then times, in this
// process, the integrity check that such a package gets (the installer's
// own check_package_integrity over the host DOS services), the walk over
// the content stream that a package without a record gets instead
// (check_content_stream), and, as a separate process, the whole installer
// run that writes every file. Best of five; MB = 10^6 bytes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/command_line.h"
#include "format/checksum.h"
#include "package/block_stream.h"
#include "package/integrity_check.h"
#include "package/layout.h"
#include "platform/dos.h"
#include "run/installer_run.h"
#include "run/package_check.h"
#include "timed_run.h"
#include "writer/installer_file.h"
#include "writer/package_writer.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

writer::Bytes input_bytes(const std::string& path, size_t limit)
{
    writer::Bytes out;
    if (!path.empty()) {
        out = writer::read_file_bytes(path);
    } else {
        for (const auto& e : fs::recursive_directory_iterator("/usr/include")) {
            if (out.size() >= limit)
                break;
            if (!e.is_regular_file() || e.path().extension() != ".h")
                continue;
            writer::Bytes b = writer::read_file_bytes(e.path());
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of five runs of proof over the installer's own file, which
// must hold each time.
double time_proof(const fs::path& installer_file, const char* failure,
                  const std::function<bool(DosHandle, const BlockOffsets&)>& proof)
{
    DosHandle file = open_file(installer_file.c_str(), OPEN_READ);
    BlockOffsets offsets;
    if (file == NO_HANDLE || !find_blocks(file, &offsets)) {
        fprintf(stderr, "cannot read %s\n", installer_file.c_str());
        exit(1);
    }
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
        auto start = std::chrono::steady_clock::now();
        if (!proof(file, offsets)) {
            fprintf(stderr, "%s\n", failure);
            exit(1);
        }
        best = std::min(best, seconds_since(start));
    }
    close_handle(file);
    return best;
}

double time_walk(const fs::path& installer_file)
{
    return time_proof(installer_file, "the package is not whole",
                      [](DosHandle file, const BlockOffsets& offsets) {
                          installer.self_handle = file;
                          installer.content_offset = offsets.content_offset;
                          installer.content_method = offsets.content_method;
                          return check_content_stream();
                      });
}

double time_integrity_check(const fs::path& installer_file)
{
    return time_proof(installer_file, "the package does not match its integrity record",
                      [](DosHandle file, const BlockOffsets& offsets) {
                          return check_package_integrity(file, offsets.message_offset,
                                                         block_stream.input_buffer,
                                                         STREAM_BUFFER_SIZE) == INTEGRITY_HOLDS;
                      });
}

// The best of five whole runs, and the peak RSS of the installer alone.
double time_run(const fs::path& installer_file, const fs::path& dir, long* peak_kib)
{
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        TimedRun r = run_timed(dir, "'" + installer_file.string() + "' >/dev/null 2>&1",
                               dir.parent_path() / "rss");
        best = std::min(best, r.seconds);
        if (r.status != 0) {
            fprintf(stderr, "the installer failed\n");
            exit(1);
        }
        *peak_kib = r.peak_kib;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string input_path;
    // The content stream's positions are 32-bit, so the input stays below 4 GiB.
    size_t megabytes = 16;
    CLI::App app(
        "Times the consistency walk over a packed content stream that adds INPUT (default:\n"
        "text from /usr/include) as files of 1 MiB, against the whole installer run that\n"
        "writes them. Best of five; MB = 10^6 bytes.\n",
        "veyrand-check-cost");
    cli::describe_command(app, "veyrand-check-cost", "veyrand-check-cost [INPUT [MEGABYTES]]");
    app.add_option("INPUT", input_path, "the file whose bytes are packed")
        ->check(CLI::ExistingFile);
    app.add_option("MEGABYTES", megabytes, "how much of it to take, 1 to 4095 (default 16)")
        ->check(CLI::Range(size_t{1}, size_t{4095}));
    int parsed = cli::parse_command_line(app, argc, argv, "veyrand-check-cost");
    if (parsed >= 0)
        return parsed;
    return cli::run_work("veyrand-check-cost", [&] {
        writer::Bytes input = input_bytes(input_path, megabytes << 20);
        writer::PackageDefinition definition;
        definition.content_packing = writer::BlockPacking::packed;
        const size_t piece = 1 << 20;
        for (size_t at = 0, n = 0; at < input.size(); at += piece, n++) {
            writer::PackageEntry add;
            add.record = writer::make_record(ENTRY_ADD, "", "", "F" + std::to_string(n) + ".DAT");
            add.data.assign(input.begin() + at, input.begin() + std::min(input.size(), at + piece));
            add.record.new_checksum = file_checksum(add.data.data(), (uint32_t)add.data.size());
            add.record.new_size = (uint32_t)add.data.size();
            definition.entries.push_back(add);
        }
        fs::path work = fs::temp_directory_path() /
                        ("veyrand-check-cost-" + std::to_string(getpid()));
        fs::create_directories(work);
        fs::path installer_file = work / "INSTALL";
        fs::path stub = fs::path(argv[0]).parent_path() / "veyrand-install";
        writer::Bytes package = build_package(definition);
        writer::write_installer(stub, package, installer_file);
        double check = time_integrity_check(installer_file);
        double walk = time_walk(installer_file);
        long peak = 0;
        double whole = time_run(installer_file, work / "app", &peak);
        double mb = input.size() / 1e6;
        printf("content %.1f MB in %zu entries, packed to %.1f MB\n", mb, definition.entries.size(),
               package.size() / 1e6);
        printf("integrity check:  %8.1f ms  %7.1f MB/s of content, %.1f MB/s of package\n",
               check * 1e3, mb / check, package.size() / 1e6 / check);
        printf("consistency walk: %8.1f ms  %7.1f MB/s\n", walk * 1e3, mb / walk);
        printf("whole run:        %8.1f ms  %7.1f MB/s  (peak RSS %ld KiB; the check included)\n",
               whole * 1e3, mb / whole, peak);
        printf("the integrity check adds %.1f%% to the run; the walk would add %.0f%%\n",
               100 * check / (whole - check), 100 * walk / (whole - check));
        fs::remove_all(work);
        return 0;
    });
}
