// Packs one file with the builder's lh5 encoder into a one-member LZH
// archive, for checking the output with other LHA programs; with --block
// into the installer's packed block (header, packed bytes, trailing size),
// with --raw into the bare packed stream.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lh5/lh5_encoder.h"
#include "lh5/lzh_archive.h"

int main(int argc, char** argv)
{
    std::string form = argc == 4 ? argv[3] : "";
    if ((argc != 3 && argc != 4) || (argc == 4 && form != "--raw" && form != "--block")) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT [--raw | --block]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    in.seekg(0, std::ios::end);
    std::vector<uint8_t> input(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(input.data()), std::streamsize(input.size()));
    std::vector<uint8_t> packed = veyrand::lh5_encode(input);
    std::string name = argv[1];
    name = name.substr(name.find_last_of('/') + 1);
    std::vector<uint8_t> out;
    if (form == "--raw") {
        out = packed;
    } else if (form == "--block") {
        if (input.size() > 0xFFFFFFFFu || input.empty()) {
            std::fprintf(stderr, "a packed block holds 1 byte to 4 GiB\n");
            return 1;
        }
        auto put_u32 = [&out](size_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        put_u32(packed.size());
        put_u32(input.size());
        out.insert(out.end(), packed.begin(), packed.end());
        put_u32(packed.size());
    } else {
        out = veyrand::lzh_archive(name, input, packed);
    }
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file ? 0 : 1;
}
