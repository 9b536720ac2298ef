// Packs one file with the builder's lh5 encoder into a one-member LZH
// archive, for checking the output with other LHA programs; with --block
// into the installer's packed block (header, packed bytes, trailing size),
// with --raw into the bare packed stream.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "lh5/lh5_encoder.h"
#include "lh5/lzh_archive.h"

namespace fs = std::filesystem;
using namespace veyrand;

namespace {

const char* const PROGRAM = "veyrand-lh5-pack";

struct Arguments {
    std::string input;
    std::string output;
    bool raw = false;
    bool block = false;
};

// An OUTPUT path is one whose directory is there and that is no directory
// itself, so that the packing is never done for nothing.
std::string writable_file(const std::string& path)
{
    fs::path directory = fs::path(path).parent_path();
    if (directory.empty())
        directory = ".";
    if (!fs::is_directory(directory))
        return "no directory " + directory.string() + " for " + path;
    if (fs::is_directory(path))
        return path + " is a directory";
    return "";
}

std::vector<uint8_t> block_of(const std::vector<uint8_t>& input, const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> out;
    auto put_u32 = [&out](size_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    put_u32(packed.size());
    put_u32(input.size());
    out.insert(out.end(), packed.begin(), packed.end());
    put_u32(packed.size());
    return out;
}

int pack_file(const Arguments& args)
{
    std::ifstream in(args.input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", args.input.c_str());
        return 1;
    }
    in.seekg(0, std::ios::end);
    std::vector<uint8_t> input(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(input.data()), std::streamsize(input.size()));
    std::vector<uint8_t> packed = lh5::lh5_encode(input);
    std::vector<uint8_t> out;
    if (args.raw)
        out = packed;
    else if (args.block)
        out = block_of(input, packed);
    else
        out = lh5::lzh_archive(fs::path(args.input).filename().string(), input, packed);
    std::ofstream file(args.output, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments args;
    CLI::App command(
        "Packs INPUT with the builder's lh5 encoder into OUTPUT: by default a one-member\n"
        "LZH archive, for checking the packing with other LHA programs; with --block the\n"
        "installer's packed block (header, packed bytes, trailing size); with --raw the\n"
        "bare packed stream.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-lh5-pack INPUT OUTPUT [--raw | --block]");
    command.add_option("INPUT", args.input, "the file to pack")
        ->required()
        ->check(CLI::ExistingFile);
    command.add_option("OUTPUT", args.output, "where the packed form goes (replaced)")
        ->required()
        ->check(CLI::Validator(writable_file, "FILE"));
    CLI::Option* raw = command.add_flag("--raw", args.raw, "write the bare packed stream");
    command.add_flag("--block", args.block, "write the installer's packed block")->excludes(raw);
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    // A packed block tells its sizes in 32 bits and holds at least a byte.
    std::error_code unknown;
    uintmax_t size = fs::file_size(args.input, unknown);
    if (args.block && !unknown && (size == 0 || size > 0xFFFFFFFFu))
        return cli::usage_error(PROGRAM, "a packed block holds 1 byte to 4 GiB, and " + args.input +
                                             " has " + std::to_string(size));
    return cli::run_work(PROGRAM, [&] { return pack_file(args); });
}
