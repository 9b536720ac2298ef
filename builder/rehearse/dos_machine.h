// The DOS machines that run MS-DOS programs here, chosen by name: DOSBox,
// whose DOS services are written inside the emulator, and FreeDOS, a DOS
// kernel on an emulated PC (QEMU), which sets file dates and times, raises
// critical errors and fills its disks as a FAT volume does.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dos/dos_batch.h"

namespace veyrand::rehearse {

enum class Machine { dosbox, freedos };

// "dosbox" or "freedos"; nullopt for another name.
std::optional<Machine> machine_named(const std::string& name);
const char* machine_name(Machine machine);
// How the machine is named to a user: "DOSBox", "FreeDOS".
const char* machine_title(Machine machine);

// What a batch needs besides its work directory: the helper DOSRUN.EXE
// and, for FreeDOS, its boot floppy.
struct MachineFiles {
    std::filesystem::path helper;
    std::filesystem::path boot_floppy;
};

// A batch of runs for the machine in the empty directory work.
std::unique_ptr<dos::Batch> make_batch(Machine machine, const std::filesystem::path& work,
                                       const MachineFiles& files);

// Whether the machine's program is installed where its runner looks, and
// what to tell a user when it is not.
bool machine_installed(Machine machine);
const char* machine_missing(Machine machine);

}  // namespace veyrand::rehearse
