#include "lh5/lh5_inputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace veyrand::test {
namespace {

namespace fs = std::filesystem;

// Deterministic pseudo-random bytes.
std::vector<uint8_t> noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

std::vector<uint8_t> repeat(const std::vector<uint8_t>& unit, size_t size)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = unit[i % unit.size()];
    return out;
}

// Byte k appears Fibonacci(k) times, in scrambled order: an unlimited
// Huffman code would need codes far longer than 16 bits.
std::vector<uint8_t> fibonacci_bytes()
{
    std::vector<uint8_t> out;
    uint32_t a = 1, b = 1;
    for (int k = 0; k < 26; ++k) {
        out.insert(out.end(), a, uint8_t('A' + k));
        uint32_t next = a + b;
        a = b;
        b = next;
    }
    uint32_t seed = 7;
    for (size_t i = out.size(); i > 1; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(out[i - 1], out[seed % i]);
    }
    return out;
}

// Noise that ends its first half-megabyte segment two bytes into a long
// repeat of what came 1000 bytes before. The repeat runs on past the
// segment's end, so the segment may not cut it below the shortest match.
std::vector<uint8_t> long_match_at_segment_end()
{
    constexpr size_t SEGMENT = size_t(1) << 19, BACK = 1000, LENGTH = 96;
    std::vector<uint8_t> out = noise(SEGMENT - 2 + LENGTH, 4);
    size_t start = SEGMENT - 2;
    // The byte before differs from its own source, so the repeat starts here.
    out[start - 1] = uint8_t(out[start - 1 - BACK] ^ 0xFF);
    std::copy_n(out.begin() + ptrdiff_t(start - BACK), LENGTH, out.begin() + ptrdiff_t(start));
    return out;
}

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The sources of this tree: real text of a few hundred kilobytes. The
// tests' data (archives) is left out.
std::vector<uint8_t> source_text()
{
    const fs::path root = VEYRAND_SOURCE_DIR;
    std::vector<fs::path> files;
    for (const char* dir : {"builder", "installer", "tests"}) {
        for (auto it = fs::recursive_directory_iterator(root / dir);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == root / "tests/data")
                it.disable_recursion_pending();
            else if (it->is_regular_file())
                files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> out;
    for (const fs::path& f : files) {
        std::vector<uint8_t> bytes = read_file(f);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace

std::vector<Lh5Input> lh5_inputs()
{
    std::vector<Lh5Input> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one_byte", {0x41}});
    inputs.push_back({"two_bytes", {0x00, 0xFF}});
    // Symbols 0 and 1 only: both codes one bit long, so the bit-length code
    // has a single symbol and is sent with a count of 0.
    inputs.push_back({"bytes_0_and_1", {0x00, 0x01, 0x01, 0x00}});
    std::vector<uint8_t> text = source_text();
    for (size_t size : {8191, 8192, 8193, 16383, 16384, 16385, 65535, 65536, 65537})
        inputs.push_back(
            {"text_" + std::to_string(size),
             std::vector<uint8_t>(text.begin(), text.begin() + std::min(size, text.size()))});
    inputs.push_back({"source_text", text});
    std::vector<uint8_t> executable = read_file("/proc/self/exe");
    executable.resize(std::min<size_t>(executable.size(), 2 << 20));
    inputs.push_back({"executable", executable});
    inputs.push_back({"noise_300k", noise(300000, 1)});
    inputs.push_back({"noise_8192", noise(8192, 2)});
    inputs.push_back({"noise_block_twice", repeat(noise(8192, 3), 3 * 8192)});
    inputs.push_back({"zeros_1m", std::vector<uint8_t>(1 << 20, 0)});
    inputs.push_back({"two_byte_cycle", repeat({'a', 'b'}, 200000)});
    inputs.push_back({"fibonacci_bytes", fibonacci_bytes()});
    inputs.push_back({"long_match_at_segment_end", long_match_at_segment_end()});
    return inputs;
}

}  // namespace veyrand::test
