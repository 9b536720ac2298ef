// The encoder's output, wrapped in an LZH archive, must be extracted by
// Debian's lhasa to exactly the original bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "lh5/lh5_encoder.h"
#include "lh5/lh5_inputs.h"
#include "lh5/lzh_archive.h"
#include "support/e2e.h"

namespace veyrand::test {
namespace {

// Packs each input, writes it as an archive into a scratch directory, and has lhasa first test
// that archive, then print the member for comparison. Both calls go through run_shell, which
// returns the wait status and the captured standard output. A separate test looks for lhasa
// itself.
struct Command {
    int status;
    std::vector<uint8_t> out;
};

Command run_shell(const std::string& command)
{
    Command result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    uint8_t buffer[65536];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.insert(result.out.end(), buffer, buffer + got);
    // A wait status, not an exit code: 0 means success, but exit code 127 arrives as 32512.
    result.status = pclose(pipe);
    return result;
}

class Lh5Interop : public testing::TestWithParam<Lh5Input> {};

TEST_P(Lh5Interop, LhasaExtractsTheOriginal)
{
    const Lh5Input& input = GetParam();
    std::vector<uint8_t> packed = lh5::lh5_encode(input.bytes);
    if (input.bytes.size() > 1000) {
        EXPECT_LT(packed.size(), input.bytes.size() + input.bytes.size() / 50 + 64);
    }

    Scratch scratch;
    fs::path archive = scratch / "member.lzh";
    std::vector<uint8_t> bytes = lh5::lzh_archive("member.bin", input.bytes, packed);
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    Command test = run_shell("lhasa t '" + archive.string() + "' 2>&1");
    EXPECT_EQ(test.status, 0) << std::string(test.out.begin(), test.out.end());
    Command print = run_shell("lhasa pq '" + archive.string() + "' member.bin");
    ASSERT_EQ(print.status, 0);
    ASSERT_EQ(print.out.size(), input.bytes.size());
    EXPECT_TRUE(print.out == input.bytes);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Lh5Interop, testing::ValuesIn(lh5_inputs()),
                         [](const testing::TestParamInfo<Lh5Input>& info) {
                             // GoogleTest needs these names unique and without spaces or
                             // punctuation.
                             return info.param.name;
                         });

TEST(Lh5Interop, LhasaIsInstalled)
{
    Command version = run_shell("command -v lhasa");
    ASSERT_EQ(version.status, 0) << "install Debian's lhasa (scripts/setup.sh)";
}

}  // namespace
}  // namespace veyrand::test
