// Talking to a running QEMU through its monitor (the human monitor on a
// Unix socket): the PC's text screen read out of its video memory, for
// telling why a boot hung, and the machine switched off.
#pragma once

#include <filesystem>
#include <string>

namespace veyrand::freedos {

// The QEMU options that make the monitor listen at socket.
std::string monitor_option(const std::filesystem::path& socket);

// The 25 lines of 80 characters that the machine's text screen shows;
// empty when the monitor does not answer.
std::string read_screen(const std::filesystem::path& socket);

// Tells QEMU to end at once.
void quit_machine(const std::filesystem::path& socket);

}  // namespace veyrand::freedos
