// Where DOSBox is on a POSIX system: the dosbox on PATH, as Debian puts it.
#include "dosbox/dosbox_runner.h"
#include "system/process.h"

namespace veyrand::dosbox {

const char* const DOSBOX_MISSING = "dosbox is not installed: install the Debian package dosbox";

std::optional<std::filesystem::path> find_dosbox() { return system::find_on_path("dosbox"); }

}  // namespace veyrand::dosbox
