// The probe's process start on MS-DOS.
#include "platform/dos.h"
#include "platform/msdos/msdos.h"
#include "probe.h"

extern "C" void dos_main() { exit_process(run_probe()); }
