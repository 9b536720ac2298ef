// Until the installer's file search is part of the build, check says so.
#include <stdexcept>

#include "pack/check.h"

namespace veyrand {

CheckReport check_installed(const std::filesystem::path&, const std::filesystem::path&)
{
    throw std::runtime_error("check is not available in this build: the installer's file search is missing");
}

}  // namespace veyrand
