// The case-folded names of the directories in use, so that a DOS name that
// is not spelled as the host has it is found without listing its directory
// again. A directory's names are read once and then kept up to date by the
// kernel's reports of each change in it, the installer's own and anyone
// else's alike.
#pragma once

#include <stddef.h>

namespace host {

// The first name of directory, in byte order, that is the same DOS name as
// name; false when there is none (or it does not fit found).
bool find_folded(const char* directory, const char* name, char* found, size_t size);

}  // namespace host
