// dos_image_sum EXE: writes into the last four bytes of a linked MS-DOS
// program's load image the sums that its start-up checks the image in
// memory against.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/msdos/image_sum.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dos_image_sum EXE\n");
        return 2;
    }
    std::vector<uint8_t> exe;
    {
        std::ifstream in(argv[1], std::ios::binary);
        exe.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (!msdos::write_image_sums(exe.data(), exe.size())) {
        std::fprintf(stderr, "dos_image_sum: %s: no load image to sum\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "dos_image_sum: %s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
