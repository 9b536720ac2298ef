// veyrand-lh5-decode BLOCK_FILE: decodes one framed block (BlockHeader,
// packed bytes, trailing_size) through the installer's block stream and
// block decoder, and writes the content to standard output. Each refill of
// the stream's decode buffer is written out whole, so what is timed is the
// stream and the decoder rather than a byte loop of this tool's own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/command_line.h"
#include "package/block_stream.h"
#include "platform/dos.h"

using namespace veyrand;

namespace {

const char* const PROGRAM = "veyrand-lh5-decode";

bool write_all(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(STDOUT_FILENO, bytes, count);
        if (n <= 0)
            return false;
        bytes += n;
        count -= (size_t)n;
    }
    return true;
}

int decode_block(const char* path)
{
    DosHandle file = open_file(path, OPEN_READ);
    if (file == NO_HANDLE) {
        std::fprintf(stderr, "%s: cannot open %s\n", PROGRAM, path);
        return 1;
    }
    start_block(file);
    BlockStream& s = block_stream;
    while (s.position < s.content_size) {
        // next_byte refills the buffer and delivers its first byte; the rest
        // of the refill is written as it stands and skipped over.
        next_byte();
        const uint8_t* refill = s.decode_buffer + s.decode_index - 1;
        uint16_t count = (uint16_t)(s.decode_limit - s.decode_index);
        if (!write_all(refill, (size_t)count + 1)) {
            std::fprintf(stderr, "%s: cannot write the output\n", PROGRAM);
            return 1;
        }
        skip_to(s.position + count);
    }
    close_handle(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string block_file;
    CLI::App command(
        "Decodes one framed block (its header, the packed bytes, the trailing size)\n"
        "through the installer's block stream and block decoder and writes the content\n"
        "to standard output, for timing the decoder.\n",
        PROGRAM);
    cli::describe_command(command, PROGRAM, "veyrand-lh5-decode BLOCK_FILE");
    command.add_option("BLOCK_FILE", block_file, "the framed block to decode")
        ->required()
        ->check(CLI::ExistingFile);
    int parsed = cli::parse_command_line(command, argc, argv, PROGRAM);
    if (parsed >= 0)
        return parsed;
    return cli::run_work(PROGRAM, [&] { return decode_block(block_file.c_str()); });
}
