// What every command of veyrand-pack shares: the program's name, its exit
// statuses, a usage error found after parsing, and the check that nothing
// a command read changed while it was read.
#pragma once

#include "report/refusal.h"

namespace veyrand::cli {

inline const char* const PROGRAM = "veyrand-pack";

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD = 2;

// A refusal of the command line found after parsing; told with the
// command's help to read.
struct UsageError : report::Refusal {
    using report::Refusal::Refusal;
};

// Whether a file the command read changed while it was read, said for
// each: what was read of it need be no version it ever had, so nothing
// made of it stands, whatever else it led to.
bool changed_while_read();

// A command's status, unless a file it read changed under it.
inline int read_whole(int status) { return changed_while_read() ? EXIT_BAD : status; }

}  // namespace veyrand::cli
