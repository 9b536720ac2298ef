// The console on the host: bytes for DOS's screen written to a terminal or
// a redirection.
#pragma once

#include <stdint.h>

namespace host {

// Writes count console bytes to fd (standard output or standard error):
// unchanged, unless fd is a terminal that shows UTF-8. Returns count.
uint16_t write_console(int fd, const uint8_t* bytes, uint16_t count);

}  // namespace host
