// veyrand-build-memory [GIGABYTES]: the builder's peak memory and time
// against the size of what it packs. Generates, in a scratch directory that
// is removed afterwards, data shaped like an application's files (text,
// code-like binary with repeats, stretches of noise), and times `veyrand-pack
// build` under /usr/bin/time on three updates, each at a quarter and at the
// full size so that the growth of the time shows: a large file changed by
// scattered edits, the same file added, and a tree of many files of which
// some are edited, added and removed. Refuses to start when the disk lacks
// the room the data takes.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "timed_run.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

constexpr uint64_t MIB = uint64_t(1) << 20;
constexpr uint64_t GIB = uint64_t(1) << 30;
constexpr size_t BLOCK = 64 * 1024;
// Room left on the disk beyond what the data takes, for everyone else.
constexpr uint64_t DISK_RESERVE = 4 * GIB;

uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}

// Block `index` of the file of `seed`: text, code-like binary or noise.
void fill_block(uint64_t seed, uint64_t index, std::vector<uint8_t>& out)
{
    static const char* const words[] = {"the ",     "update ", "file ", "of ",    "program ",
                                        "setting ", "value ",  "= ",    "\r\n",   "directory ",
                                        "version ", "1.",      "2 ",    "error ", "user "};
    uint64_t state = mix(seed * 0x9E3779B97F4A7C15ull + index) | 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    out.clear();
    uint64_t kind = next() % 10;
    while (out.size() < BLOCK) {
        uint64_t r = next();
        if (kind < 4) {
            const char* w = words[r % 15];
            out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        } else if (kind < 8) {
            if (out.size() > 4096 && r % 8 == 0) {
                // A repeat of a stretch not far back, as code repeats itself.
                size_t from = out.size() - 1 - (r >> 8) % 4000, length = 16 + (r >> 20) % 200;
                for (size_t k = 0; k < length; k++)
                    out.push_back(out[from + k]);
            } else {
                for (int k = 0; k < 8; k++)
                    out.push_back(uint8_t(k % 3 == 0 ? r >> (8 * k) : (r >> (8 * k)) & 0x1F));
            }
        } else {
            for (int k = 0; k < 8; k++)
                out.push_back(uint8_t(r >> (8 * k)));
        }
    }
    out.resize(BLOCK);
}

// Writes a file of size bytes of `seed`; with edits, every edit_every-th
// block has a few bytes replaced, inserted or removed.
void write_file(const fs::path& path, uint64_t seed, uint64_t size, uint64_t edit_every)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot write " + path.string());
    std::vector<uint8_t> block;
    uint64_t written = 0;
    for (uint64_t index = 0; written < size; index++) {
        fill_block(seed, index, block);
        if (edit_every && index % edit_every == edit_every / 2) {
            size_t at = mix(index) % (BLOCK / 2);
            switch ((index / edit_every) % 3) {
            case 0:
                std::fill(block.begin() + at, block.begin() + at + 100, uint8_t('R'));
                break;
            case 1:
                block.insert(block.begin() + at, 50, uint8_t('I'));
                break;
            default:
                block.erase(block.begin() + at, block.begin() + at + 30);
                break;
            }
        }
        size_t n = size_t(std::min<uint64_t>(block.size(), size - written));
        std::fwrite(block.data(), 1, n, f);
        written += n;
    }
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path.string() + " (is the disk full?)");
}

struct Figures {
    double seconds = 0;
    long peak_kib = -1;
    uint64_t installer = 0;
};

Figures run_build(const fs::path& pack, const fs::path& stub, const fs::path& work)
{
    fs::path out = work / "SETUP";
    fs::remove(out);
    TimedRun run = run_timed(
        work, "'" + pack.string() + "' build old new -o SETUP -q --stub '" + stub.string() + "'",
        work / "rss");
    if (run.status != 0)
        std::fprintf(stderr, "veyrand-pack ended with status %d\n", run.status);
    Figures r;
    r.seconds = run.seconds;
    r.peak_kib = run.peak_kib;
    std::error_code ec;
    r.installer = fs::exists(out) ? fs::file_size(out, ec) : 0;
    fs::remove(out);
    return r;
}

void report(const std::string& what, uint64_t bytes, const Figures& r)
{
    std::printf("%-40s %7.2f GB  %8.1f s  %6.1f s/GB  peak RSS %7.1f MiB  installer %8.1f MB\n",
                what.c_str(), bytes / 1e9, r.seconds, r.seconds / (bytes / 1e9),
                r.peak_kib / 1024.0, r.installer / 1e6);
    std::fflush(stdout);
}

// A large file changed by an edit every 16 MiB, then the same file added.
void large_file(const fs::path& pack, const fs::path& stub, const fs::path& work, uint64_t size)
{
    fs::create_directories(work / "old");
    fs::create_directories(work / "new");
    write_file(work / "old" / "BIG.DAT", 1, size, 0);
    write_file(work / "new" / "BIG.DAT", 1, size, 16 * MIB / BLOCK);
    std::string gb = std::to_string(size / 1e9).substr(0, 4) + " GB file";
    report("a " + gb + " changed", size, run_build(pack, stub, work));
    fs::remove(work / "old" / "BIG.DAT");
    report("a " + gb + " added", size, run_build(pack, stub, work));
    fs::remove_all(work / "old");
    fs::remove_all(work / "new");
}

// Files of 4 KiB to 64 MiB, mostly small, up to size bytes in 40
// directories; in the new tree 2% are removed, 3% added, 15% edited and
// the rest the same (hard links to the old ones).
void many_files(const fs::path& pack, const fs::path& stub, const fs::path& work, uint64_t size)
{
    uint64_t total = 0;
    int files = 0;
    for (uint64_t n = 0; total < size; n++) {
        uint64_t r = mix(n + 77);
        // The smaller of two draws makes most files small, as in real trees.
        uint64_t scale = std::min(r % 15, (r >> 8) % 15);
        uint64_t file_size = std::min<uint64_t>(size - total, (4096ull << scale) + r % 4096);
        std::string dir = "D" + std::to_string(n % 40), name = "F" + std::to_string(n) + ".DAT";
        fs::create_directories(work / "old" / dir);
        fs::create_directories(work / "new" / dir);
        uint64_t fate = (r >> 20) % 100;
        if (fate < 2) {
            write_file(work / "old" / dir / name, n, file_size, 0);
        } else if (fate < 5) {
            write_file(work / "new" / dir / name, n, file_size, 0);
        } else if (fate < 20) {
            write_file(work / "old" / dir / name, n, file_size, 0);
            write_file(work / "new" / dir / name, n, file_size,
                       std::max<uint64_t>(1, file_size / BLOCK / 3));
        } else {
            write_file(work / "old" / dir / name, n, file_size, 0);
            fs::create_hard_link(work / "old" / dir / name, work / "new" / dir / name);
        }
        total += file_size;
        files++;
    }
    std::string gb = std::to_string(size / 1e9).substr(0, 4);
    report("a " + gb + " GB tree of " + std::to_string(files) + " files", size,
           run_build(pack, stub, work));
    fs::remove_all(work / "old");
    fs::remove_all(work / "new");
}

}  // namespace

int main(int argc, char** argv)
{
    double gigabytes = 3;
    CLI::App command(
        "Times veyrand-pack build and prints its peak memory on updates of data shaped like an\n"
        "application's: a GIGABYTES file changed and added, and a tree of many files of 5/3 that\n"
        "size, each at a quarter and at the full size. The scratch data goes to the temporary\n"
        "directory and is removed afterwards; without the room for it nothing starts.\n",
        "veyrand-build-memory");
    cli::describe_command(command, "veyrand-build-memory", "veyrand-build-memory [GIGABYTES]");
    command.add_option("GIGABYTES", gigabytes, "size of the large file, 0.01 to 3.9 (default 3)")
        ->check(CLI::Range(0.01, 3.9));
    int parsed = cli::parse_command_line(command, argc, argv, "veyrand-build-memory");
    if (parsed >= 0)
        return parsed;
    fs::path bin = fs::path(argv[0]).parent_path();
    fs::path pack = fs::absolute(bin / "veyrand-pack"),
             stub = fs::absolute(bin / "veyrand-install");
    fs::path work = fs::temp_directory_path() /
                    ("veyrand-build-memory-" + std::to_string(getpid()));
    uint64_t file_size = uint64_t(gigabytes * 1e9), tree_size = file_size * 5 / 3;
    // The largest case at once: the tree's old files and its edited and added
    // ones, or the file's two versions and an installer of up to its size.
    uint64_t needed = std::max(tree_size * 120 / 100, 3 * file_size);
    struct statvfs disk {};
    fs::create_directories(work);
    if (statvfs(work.c_str(), &disk) != 0 ||
        uint64_t(disk.f_bavail) * disk.f_frsize < needed + DISK_RESERVE) {
        std::fprintf(
            stderr,
            "veyrand-build-memory: %s has %.1f GB free; this needs %.1f GB and leaves %.0f GB\n",
            work.c_str(), double(disk.f_bavail) * disk.f_frsize / 1e9, needed / 1e9,
            DISK_RESERVE / 1e9);
        fs::remove_all(work);
        return 1;
    }
    int status = 0;
    try {
        for (uint64_t scale : {4, 1}) {
            large_file(pack, stub, work, file_size / scale);
            many_files(pack, stub, work, tree_size / scale);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veyrand-build-memory: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(work);
    return status;
}
