// Inputs that exercise the lh5 encoder's edges: empty and tiny inputs,
// sizes around the window, incompressible and highly repetitive bytes, byte
// frequencies that need length-limited codes, a long repeat cut by a
// segment's end, and real files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace veyrand::test {

struct Lh5Input {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Lh5Input> lh5_inputs();

// Test names show the input by its name and size only.
inline void PrintTo(const Lh5Input& input, std::ostream* os)
{
    *os << input.name << " (" << input.bytes.size() << " bytes)";
}

}  // namespace veyrand::test
