// Packs one file with the builder's lh5 encoder into a one-member LZH
// archive (or, with --raw, the bare packed stream), for benchmarks and for
// checking the output with other LHA programs.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lh5/lh5_encoder.h"
#include "lh5/lzh_archive.h"

int main(int argc, char** argv)
{
    bool raw = argc == 4 && std::string(argv[3]) == "--raw";
    if (argc != 3 && !raw) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT [--raw]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> packed = veyrand::lh5_encode(input);
    std::string name = argv[1];
    name = name.substr(name.find_last_of('/') + 1);
    std::vector<uint8_t> out = raw ? packed : veyrand::lzh_archive(name, input, packed);
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file ? 0 : 1;
}
