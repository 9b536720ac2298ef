// The DOS services probe, run by a main of each platform.
#pragma once

#include <stdint.h>

// Returns the probe's exit status.
uint8_t run_probe();
