// Running mtools and dosfstools.
#include "freedos/disk_tools.h"

#include <stdexcept>

#include "system/process.h"

namespace veyrand::freedos {

namespace fs = std::filesystem;

std::optional<fs::path> find_tool(const std::string& name)
{
    if (std::optional<fs::path> on_path = system::find_on_path(name))
        return on_path;
    std::error_code ec;
    for (const char* directory : {"/usr/sbin", "/sbin"})
        if (fs::is_regular_file(fs::path(directory) / name, ec))
            return fs::path(directory) / name;
    return std::nullopt;
}

ToolEnd run_tool(const std::string& name, const std::vector<std::string>& args)
{
    std::optional<fs::path> program = find_tool(name);
    if (!program)
        throw std::runtime_error(name + " is not installed (Debian packages mtools, dosfstools)");
    system::ProcessLaunch launch;
    launch.program = *program;
    launch.args = args;
    launch.directory = fs::current_path();
    // mtools: no check of the image's geometry against a drive of its
    // configuration, and 8.3 names only, as DOS itself writes them. Times
    // go between DOS and the host in our own local time, as the builder's
    // DOS dates do.
    launch.environment = {"MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1", "MTOOLSRC=/dev/null"};
    launch.input = system::EMPTY_INPUT;
    ToolEnd end;
    system::ProcessEnd process = system::run_process(
        launch, [&end](std::string_view text) { end.output += text; });
    if (!process.started)
        throw std::runtime_error("cannot start " + name + ": " + process.problem);
    end.status = process.status;
    return end;
}

std::string run_tool_checked(const std::string& name, const std::vector<std::string>& args)
{
    ToolEnd end = run_tool(name, args);
    if (end.status != 0) {
        std::string command = name;
        for (const std::string& a : args)
            command += " " + a;
        throw std::runtime_error(command + " failed:\n" + end.output);
    }
    return end.output;
}

}  // namespace veyrand::freedos
