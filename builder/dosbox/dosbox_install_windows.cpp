// Where DOSBox is on Windows: DOSBox.exe on PATH, else where DOSBox's own
// installer puts it, a folder DOSBox-VERSION under the program files (the
// greatest version where there are several).
#include <stdlib.h>

#include "dosbox/dosbox_runner.h"
#include "system/process.h"

namespace veyrand::dosbox {

namespace fs = std::filesystem;

const char* const DOSBOX_MISSING =
    "DOSBox is not installed: install DOSBox for Windows, or put the folder of DOSBox.exe on PATH";

namespace {

std::optional<fs::path> installed_under(const wchar_t* variable)
{
    const wchar_t* programs = _wgetenv(variable);
    std::error_code ec;
    if (programs == nullptr || !fs::is_directory(programs, ec))
        return std::nullopt;
    std::optional<fs::path> newest;
    for (const fs::directory_entry& folder : fs::directory_iterator(programs, ec)) {
        fs::path program = folder.path() / "DOSBox.exe";
        bool is_dosbox = folder.path().filename().wstring().starts_with(L"DOSBox-");
        if (is_dosbox && fs::is_regular_file(program, ec) && (!newest || program > *newest))
            newest = program;
    }
    return newest;
}

}  // namespace

std::optional<fs::path> find_dosbox()
{
    if (std::optional<fs::path> on_path = system::find_on_path("DOSBox"))
        return on_path;
    if (std::optional<fs::path> installed = installed_under(L"ProgramFiles(x86)"))
        return installed;
    return installed_under(L"ProgramFiles");
}

}  // namespace veyrand::dosbox
