// What a rehearsal asks of the system it runs on, in one form per system:
// a scratch directory, the keyboard's interrupts left to the installer
// while it runs, the installer's console shown as its user's screen shows
// it, and whether a host installer can run here at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/process.h"

namespace veyrand::rehearse {

// A new, empty directory under the system's temporary directory. Throws
// std::runtime_error when none can be made.
std::filesystem::path make_scratch_directory();

// From the first call to the second, an interrupt typed at the keyboard
// ends the installer alone, as it would end a shell's foreground program,
// so the rehearsal still reports and removes its scratch copy.
void leave_keyboard_interrupts_to_installer();
void take_keyboard_interrupts_back();

// From the first call to the second, a signal that would end this program
// (TERM, HUP, PIPE; INT and QUIT but while the installer runs) kills the
// program being run and is remembered, so the rehearsal can remove its
// scratch copy before it ends by the signal.
void catch_stop_signals();
void release_stop_signals();
// The signal caught since catch_stop_signals; 0 for none.
int stop_signal();
// Ends this program by signal, as it would have ended without the catch.
[[noreturn]] void end_by_signal(int signal);

// Shows an installer's console bytes, code page 437, on standard output.
void show_dos_console(std::string_view bytes);

// The environment a host installer is run with, so that what it writes
// suits where the rehearsal shows it: its exact bytes where they are shown
// by show_dos_console, else none of its own, when the installer writes a
// log's text as this program would.
std::vector<std::string> host_console_environment();

// Shows what a host installer wrote, run with host_console_environment().
void show_host_console(std::string_view bytes);

// The system and processor of this machine, as uname -s -m names them
// ("Linux x86_64").
std::string this_machine();

// Throws a Refusal where installer, which is no MS-DOS program, cannot be
// run on this system.
void check_host_installer(const std::filesystem::path& installer);

// wine, which runs a Windows installer on any other system: found on PATH
// (as wine, then wine64), else where Debian's wine64 package puts it;
// nullopt where it is not installed (and always on Windows).
std::optional<std::filesystem::path> find_wine();

}  // namespace veyrand::rehearse
