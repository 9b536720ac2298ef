// Choosing DOSBox or FreeDOS.
#include "rehearse/dos_machine.h"

#include "dosbox/dosbox_runner.h"
#include "freedos/freedos_runner.h"

namespace veyrand::rehearse {

// The match is exact and case-sensitive, so "DOSBox" gives nullopt. These strings must stay equal
// to those machine_name returns, or a name would not survive the round trip.
std::optional<Machine> machine_named(const std::string& name)
{
    if (name == "dosbox")
        return Machine::dosbox;
    if (name == "freedos")
        return Machine::freedos;
    return std::nullopt;
}

const char* machine_name(Machine machine)
{
    // Whatever is not dosbox counts as FreeDOS, here and in the functions below, so a third
    // enumerator would need each of them changed.
    return machine == Machine::dosbox ? "dosbox" : "freedos";
}

const char* machine_title(Machine machine)
{
    return machine == Machine::dosbox ? "DOSBox" : "FreeDOS";
}

std::unique_ptr<dos::Batch> make_batch(Machine machine, const std::filesystem::path& work,
                                       const MachineFiles& files)
{
    if (machine == Machine::dosbox)
        return std::make_unique<dosbox::Batch>(work, files.helper);
    // Only FreeDOS reads boot_floppy; for DOSBox it may stay empty.
    return std::make_unique<freedos::Batch>(work, files.helper, files.boot_floppy);
}

bool machine_installed(Machine machine)
{
    return machine == Machine::dosbox ? dosbox::find_dosbox().has_value()
                                      : freedos::find_qemu().has_value();
}

const char* machine_missing(Machine machine)
{
    return machine == Machine::dosbox ? dosbox::DOSBOX_MISSING : freedos::QEMU_MISSING;
}

}  // namespace veyrand::rehearse
