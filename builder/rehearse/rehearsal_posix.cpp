// A rehearsal's questions to a POSIX system: mkdtemp under TMPDIR, the
// keyboard's signals ignored while the installer runs, the signals that
// end a program caught so that the scratch copy goes first, the console through
// the host layer's own rule, the machine uname names, and any host
// installer run as it is.
#include <signal.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/host/host_console.h"
#include "rehearse/rehearsal_system.h"
#include "system/process.h"

namespace veyrand::rehearse {

namespace fs = std::filesystem;

namespace {

struct sigaction saved_interrupt = {}, saved_quit = {};

const int STOP_SIGNALS[] = {SIGTERM, SIGHUP, SIGPIPE, SIGINT, SIGQUIT};
struct sigaction saved_stop[sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]];
volatile sig_atomic_t caught_signal = 0;

void on_stop_signal(int signal)
{
    caught_signal = signal;
    system::kill_running_process();
}

}  // namespace

void catch_stop_signals()
{
    struct sigaction catcher = {};
    catcher.sa_handler = on_stop_signal;
    sigemptyset(&catcher.sa_mask);
    for (size_t k = 0; k < std::size(STOP_SIGNALS); k++)
        sigaction(STOP_SIGNALS[k], &catcher, &saved_stop[k]);
}

void release_stop_signals()
{
    for (size_t k = 0; k < std::size(STOP_SIGNALS); k++)
        sigaction(STOP_SIGNALS[k], &saved_stop[k], nullptr);
}

int stop_signal() { return caught_signal; }

void end_by_signal(int signal)
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

fs::path make_scratch_directory()
{
    const char* base = getenv("TMPDIR");
    std::string name = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
                       "/veyrand-try-XXXXXX";
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory in " +
                                 fs::path(name).parent_path().string());
    return name;
}

void leave_keyboard_interrupts_to_installer()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &saved_interrupt);
    sigaction(SIGQUIT, &ignore, &saved_quit);
}

void take_keyboard_interrupts_back()
{
    sigaction(SIGINT, &saved_interrupt, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
}

// The host layer's own rule turns the bytes into UTF-8 on a terminal that
// shows UTF-8 and passes them unchanged everywhere else.
void show_dos_console(std::string_view bytes)
{
    const size_t CHUNK = 0x8000;
    for (size_t at = 0; at < bytes.size(); at += CHUNK) {
        size_t count = bytes.size() - at < CHUNK ? bytes.size() - at : CHUNK;
        host::write_console(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(bytes.data() + at),
                            static_cast<uint16_t>(count));
    }
}

// Into a log the installer writes text itself, as this program does; a
// terminal is shown its exact bytes as the terminal shows them.
std::vector<std::string> host_console_environment()
{
    if (!host::shows_spinner(STDOUT_FILENO))
        return {};
    return {std::string(host::EXACT_CONSOLE_VARIABLE) + "=dos"};
}

void show_host_console(std::string_view bytes)
{
    if (host::shows_spinner(STDOUT_FILENO))
        show_dos_console(bytes);
    else
        std::cout.write(bytes.data(), std::streamsize(bytes.size())).flush();
}

std::string this_machine()
{
    utsname name{};
    return uname(&name) == 0 ? std::string(name.sysname) + " " + name.machine : "";
}

void check_host_installer(const fs::path&) {}

std::optional<fs::path> find_wine()
{
    for (const char* name : {"wine", "wine64"})
        if (std::optional<fs::path> found = system::find_on_path(name))
            return found;
    fs::path debian = "/usr/lib/wine/wine64";
    if (access(debian.c_str(), X_OK) == 0)
        return debian;
    return std::nullopt;
}

}  // namespace veyrand::rehearse
