// check on Windows, for now: the installer's own search, which check runs,
// stands on the DOS services of a POSIX host, so a Windows build says so.
#include <stdexcept>

#include "pack/check.h"

namespace veyrand {

CheckReport check_installed(const std::filesystem::path&, const std::filesystem::path&)
{
    throw std::runtime_error(
        "check looks for files through the installer's own search, which this Windows build "
        "does not have yet; run check with a Linux build of veyrand-pack");
}

}  // namespace veyrand
