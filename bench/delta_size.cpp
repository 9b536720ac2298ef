// For the benchmark: the delta of each OLD NEW pair on the command line as
// an update entry carries it (a record and its stream, packed with lh5),
// or the whole new file where that is smaller, as the builder chooses.
// Prints one line per pair: bytes of the entry once packed, and seconds.
//
//     veyrand-delta-size OLD NEW [OLD NEW ...]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "delta/delta.h"
#include "format/records.h"
#include "lh5/lh5_encoder.h"
#include "system/mapped_file.h"

using namespace veyrand;

namespace {

const char* const PROGRAM = "veyrand-delta-size";

int measure_pairs(const std::vector<std::string>& files)
{
    for (size_t i = 0; i + 1 < files.size(); i += 2) {
        auto start = std::chrono::steady_clock::now();
        system::MappedFile old_file(files[i]), new_file(files[i + 1]);
        delta::Bytes stream = delta::encode_delta(old_file.bytes(), new_file.bytes(), {});
        delta::Bytes data = stream.size() < new_file.bytes().size()
                                ? stream
                                : delta::Bytes(new_file.bytes().begin(), new_file.bytes().end());
        delta::Bytes entry(sizeof(EntryRecord), 0);
        entry.insert(entry.end(), data.begin(), data.end());
        delta::Bytes packed = lh5::lh5_encode(entry);
        size_t size = packed.empty() || packed.size() >= entry.size() ? entry.size()
                                                                      : packed.size();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu %.4f\n", size, seconds);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    CLI::App command(
        "For each OLD NEW pair, the bytes that an update entry from OLD to NEW takes in a\n"
        "package once packed with lh5 (its record and its delta stream, or the whole new\n"
        "file where that is smaller, as the builder chooses), and the seconds it took.\n"
        "Prints one line per pair: bytes, then seconds.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-delta-size OLD NEW [OLD NEW ...]");
    command.add_option("OLD NEW", files, "files, the old and the new version of each pair in turn")
        ->required()
        ->check(CLI::ExistingFile);
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    if (files.size() % 2 != 0)
        return cli::usage_error(PROGRAM, files.back() + " has no NEW file to pair with");
    return cli::run_work(PROGRAM, [&] { return measure_pairs(files); });
}
