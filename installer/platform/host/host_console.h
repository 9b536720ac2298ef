// The console on the host: bytes for DOS's screen written to a terminal or
// a redirection.
#pragma once

#include <stdint.h>

namespace host {

// The environment variable that asks for the console's bytes exactly as
// MS-DOS prints them wherever they go, when it holds "dos".
inline constexpr const char* EXACT_CONSOLE_VARIABLE = "VEYRAND_CONSOLE";

// Writes count console bytes to fd (standard output or standard error) in
// the form its destination reads them: on a terminal that shows UTF-8 the
// upper half of code page 437 as its characters, on any other terminal
// unchanged; into a file or a pipe as text, UTF-8 under a UTF-8 locale,
// with Unix line ends. With VEYRAND_CONSOLE=dos, unchanged everywhere.
// Returns count.
uint16_t write_console(int fd, const uint8_t* bytes, uint16_t count);

// Whether the spinner's frames go to fd: not into a file or a pipe, where
// their backspaces would only pile up, unless VEYRAND_CONSOLE=dos asks for
// the exact bytes.
bool shows_spinner(int fd);

}  // namespace host
