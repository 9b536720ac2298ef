#include "cli/stubs.h"

namespace veyrand::cli {

namespace fs = std::filesystem;

fs::path find_stub(const fs::path& own_directory, const std::string& name)
{
    const fs::path installed = own_directory / ".." / "lib" / "veyrand" / name;
    if (fs::is_regular_file(installed))
        return installed.lexically_normal();
    return own_directory / name;
}

}  // namespace veyrand::cli
