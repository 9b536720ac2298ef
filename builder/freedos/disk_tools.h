// The programs that make and read the DOS machine's disk images on the
// host: mtools (mcopy, mattrib, mmd) and dosfstools (mkfs.fat, fsck.fat).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veyrand::freedos {

// The tool of that name on PATH, or where Debian puts the dosfstools for
// root (/usr/sbin, /sbin); nullopt when there is none.
std::optional<std::filesystem::path> find_tool(const std::string& name);

struct ToolEnd {
    int status = -1;
    std::string output;  // standard output and standard error as written
};

// Runs the tool with the arguments; DOS dates and times are a host file's
// modification time in local time, as the builder takes them. Throws
// std::runtime_error when the tool is missing or cannot be started.
ToolEnd run_tool(const std::string& name, const std::vector<std::string>& args);

// As run_tool, and throws std::runtime_error with the tool's output when it
// ends with another status than 0.
std::string run_tool_checked(const std::string& name, const std::vector<std::string>& args);

}  // namespace veyrand::freedos
