// What the builder asks of the system it runs on, in one form per system:
// where its own executable lies, the terminal, a file's date and whether it
// can be read.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veyrand::system {

// The directory of the running executable; "." when the system cannot say.
std::filesystem::path own_directory();

// True when standard error is a terminal (for the progress bar).
bool error_output_is_terminal();

// Shows each prompt on the terminal and reads the line typed after it
// without echoing it; nullopt when the process has no terminal.
std::optional<std::vector<std::string>> read_hidden_lines(const std::vector<std::string>& prompts);

// A file's last modification time (of what a link points to); 0 when it
// cannot be examined.
time_t modification_time(const std::filesystem::path& path);

// False when the file cannot be opened for reading (permission denied).
bool readable(const std::filesystem::path& path);

}  // namespace veyrand::system
