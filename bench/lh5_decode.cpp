// veyrand-lh5-decode BLOCK_FILE: decodes one framed block (BlockHeader,
// packed bytes, trailing_size) through the installer's block stream and
// block decoder, and writes the content to standard output. The bytes are
// taken one at a time with next_byte, as the installer takes them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "package/block_stream.h"
#include "platform/dos.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BLOCK_FILE\n", argv[0]);
        return 2;
    }
    DosHandle file = open_file(argv[1], OPEN_READ);
    if (file == NO_HANDLE) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 1;
    }
    start_block(file);
    static uint8_t out[1 << 16];
    uint32_t left = block_stream.content_size;
    while (left > 0) {
        uint32_t n = left < sizeof out ? left : (uint32_t)sizeof out;
        for (uint32_t i = 0; i < n; i++)
            out[i] = next_byte();
        if (!write_all(out, n)) {
            std::fprintf(stderr, "%s: cannot write the output\n", argv[0]);
            return 1;
        }
        left -= n;
    }
    close_handle(file);
    return 0;
}
