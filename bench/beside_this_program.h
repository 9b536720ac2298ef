// Where a benchmark finds the programs built beside it (veyrand-pack, the
// MS-DOS helpers): the directory of its own executable, whatever directory
// it is started from.
#pragma once

#include <filesystem>
#include <string>

namespace veyrand {

inline std::filesystem::path beside_this_program(const std::string& name)
{
    std::error_code unknown;
    return std::filesystem::read_symlink("/proc/self/exe", unknown).parent_path() / name;
}

}  // namespace veyrand
