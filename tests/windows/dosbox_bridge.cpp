// Stands in for DOSBox.exe under wine, where no DOSBox for Windows is to be
// had: started as the runner starts DOSBox (-conf FILE), it rewrites the
// drive's Windows path in the settings as the Linux path behind it, starts
// the Linux DOSBox (wine runs a Linux program that CreateProcess names) and
// ends once the batch has run, which it learns from a file the settings
// write after it, since wine gives no wait on a Linux program.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// How long the Linux DOSBox may take over a batch.
constexpr std::chrono::seconds BATCH_LIMIT{300};

using UnixNameOf = char*(CDECL*)(const wchar_t*);

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Linux path of a Windows one, by wine's own export; empty outside wine.
std::string unix_path(const std::string& windows_path)
{
    // Through void*, as the export's own type is unknown to the headers.
    auto unix_name_of = reinterpret_cast<UnixNameOf>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name_of == nullptr)
        return "";
    std::wstring wide(windows_path.begin(), windows_path.end());
    char* name = unix_name_of(wide.c_str());
    if (name == nullptr)
        return "";
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "dosbox_bridge: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "-conf")
        return fail("started without -conf FILE");
    std::string config = argv[2];
    std::string settings = read_text(config);
    const std::string mount = "mount c \"";
    size_t from = settings.find(mount);
    size_t to = from == std::string::npos ? from : settings.find('"', from + mount.size());
    if (to == std::string::npos)
        return fail("no drive C: in " + config);
    std::string drive = settings.substr(from + mount.size(), to - from - mount.size());
    std::string unix_drive = unix_path(drive);
    if (unix_drive.empty())
        return fail("not under wine, or no Linux path for " + drive);
    settings.replace(from + mount.size(), drive.size(), unix_drive);
    size_t helper = settings.find("DOSRUN.EXE\n");
    if (helper == std::string::npos)
        return fail("the settings start no DOSRUN.EXE");
    settings.insert(helper + 11, "echo done>BRIDGED.TXT\n");
    std::string done = drive + "\\BRIDGED.TXT";
    DeleteFileA(done.c_str());
    std::string unix_config = config + ".linux";
    std::ofstream(unix_config, std::ios::binary) << settings;

    // DOSBox keeps its own settings under HOME, which must be a Linux path.
    std::string work = config.substr(0, config.find_last_of("\\/"));
    SetEnvironmentVariableA("HOME", unix_path(work).c_str());
    const char* dosbox = getenv("VEYRAND_LINUX_DOSBOX");
    std::string program = dosbox != nullptr ? dosbox : "Z:\\usr\\bin\\dosbox";
    std::string line = "dosbox -conf \"" + unix_path(unix_config) + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started))
        return fail("cannot start " + program);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    auto deadline = std::chrono::steady_clock::now() + BATCH_LIMIT;
    while (read_text(done).find("done") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return fail("the Linux DOSBox did not finish the batch in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
