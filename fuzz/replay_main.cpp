// Runs a fuzz target over kept inputs without libFuzzer, so that the normal
// build replays every corpus and every input that once found a fault. Each
// argument is a folder of inputs or one input; one that is not there fails
// the replay, so a corpus that went missing cannot pass as replayed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs an argument names, in name order so that every replay runs
// them in the same order.
std::vector<fs::path> inputs_of(const fs::path& path)
{
    std::vector<fs::path> files;
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t count = 0;
    for (int i = 1; i < argc; i++) {
        if (!fs::exists(argv[i])) {
            fprintf(stderr, "replay: %s is not there\n", argv[i]);
            return 1;
        }
        for (const fs::path& file : inputs_of(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            count++;
        }
    }
    printf("%zu inputs replayed\n", count);
    return 0;
}
