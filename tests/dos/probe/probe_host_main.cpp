// The probe's process start on the host.
#include "platform/dos.h"
#include "probe.h"

int main() { exit_process(run_probe()); }
