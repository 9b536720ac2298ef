// What the builder's tests share: random file contents, and where the real
// version pairs of public software are cached (scripts/fetch_pairs.sh).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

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

// $VEYRAND_PAIRS, else ~/.cache/veyrand/pairs; each pair is NAME/old and NAME/new.
inline std::filesystem::path version_pairs_cache()
{
    const char* env = std::getenv("VEYRAND_PAIRS");
    const char* home = std::getenv("HOME");
    return env ? std::filesystem::path(env)
               : std::filesystem::path(home ? home : "/") / ".cache/veyrand/pairs";
}

}  // namespace veyrand::test
