// For the benchmark: the delta of each OLD NEW pair on the command line as
// an update entry carries it (a record and its stream, packed with lh5),
// or the whole new file where that is smaller, as the builder chooses.
// Prints one line per pair: bytes of the entry once packed, and seconds.
#include <chrono>
#include <cstdio>

#include "delta/delta.h"
#include "lh5/lh5_encoder.h"
#include "pack/mapped_file.h"
#include "package/records.h"

using namespace veyrand;

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: delta_size OLD NEW [OLD NEW ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        auto start = std::chrono::steady_clock::now();
        MappedFile old_file(argv[i]), new_file(argv[i + 1]);
        Bytes stream = encode_delta(old_file.bytes(), new_file.bytes(), {});
        Bytes data = stream.size() < new_file.bytes().size()
                         ? stream
                         : Bytes(new_file.bytes().begin(), new_file.bytes().end());
        Bytes entry(sizeof(EntryRecord), 0);
        entry.insert(entry.end(), data.begin(), data.end());
        Bytes packed = lh5_encode(entry);
        size_t size = packed.empty() || packed.size() >= entry.size() ? entry.size() : packed.size();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu %.4f\n", size, seconds);
    }
    return 0;
}
