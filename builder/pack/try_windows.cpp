// try on Windows, for now: a host installer is a Linux program, which
// Windows cannot run, and the DOSBox runner starts DOSBox the POSIX way, so
// a Windows build tells which build can rehearse the installer.
#include <fstream>
#include <iostream>
#include <string>

#include "pack/try.h"

namespace veyrand {

namespace fs = std::filesystem;

namespace {

std::string signature_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char bytes[4] = {};
    in.read(bytes, sizeof bytes);
    return std::string(bytes, size_t(in.gcount()));
}

}  // namespace

int try_installer(const TryOptions& options)
{
    std::string refusal;
    std::error_code ec;
    std::string signature = signature_of(options.installer);
    if (!fs::is_regular_file(options.installer, ec))
        refusal = options.installer.string() + " is not a file";
    else if (signature == "\x7F"
                          "ELF")
        refusal = options.installer.string() +
                  " is a Linux installer (made with the host stub), which cannot run on Windows; "
                  "try it with a Linux build of veyrand-pack";
    else if (signature.substr(0, 2) == "MZ")
        refusal = "rehearsing an MS-DOS installer under DOSBox needs a Linux build of "
                  "veyrand-pack for now";
    else
        refusal = options.installer.string() + " is neither a Linux nor an MS-DOS installer";
    std::cerr << "veyrand-pack: " << refusal << "\n";
    return TRY_NOT_RUN;
}

}  // namespace veyrand
