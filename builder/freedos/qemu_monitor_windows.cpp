// No Unix socket for QEMU's monitor on Windows: a machine that hangs there
// is ended by its time limit alone, and its screen is not read.
#include "freedos/qemu_monitor.h"

namespace veyrand::freedos {

std::string monitor_option(const std::filesystem::path&) { return "none"; }

std::string read_screen(const std::filesystem::path&) { return ""; }

void quit_machine(const std::filesystem::path&) {}

}  // namespace veyrand::freedos
