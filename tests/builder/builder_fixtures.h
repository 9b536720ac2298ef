// What the builder's tests share: random file contents, trees dated alike,
// and where the real version pairs of public software are cached
// (scripts/fetch_pairs.sh).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace veyrand::test {

// n bytes that the same seed always gives, and no delta can shorten.
inline std::string random_text(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, 0);
    for (char& c : s)
        c = (char)rng();
    return s;
}

// The bytes of random_text, as a byte vector.
inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::string s = random_text(n, seed);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Gives every file and directory of root the same modification time, a
// different one per tree so the dates the installer stamps can be told apart.
inline void set_times(const std::filesystem::path& root, time_t when)
{
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        struct timespec t[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, e.path().c_str(), t, AT_SYMLINK_NOFOLLOW);
    }
}

// $VEYRAND_PAIRS, else ~/.cache/veyrand/pairs; each pair is NAME/old and NAME/new.
inline std::filesystem::path version_pairs_cache()
{
    const char* env = std::getenv("VEYRAND_PAIRS");
    const char* home = std::getenv("HOME");
    return env ? std::filesystem::path(env)
               : std::filesystem::path(home ? home : "/") / ".cache/veyrand/pairs";
}

// The first line of check for an installer on the default stub.
inline const std::string CHECK_OPENING =
    "This installer is for Linux on x86-64 (stub linux-x86-64).\n";

}  // namespace veyrand::test
