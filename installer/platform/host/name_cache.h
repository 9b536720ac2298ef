// The case-folded names of the directories in use, so that a DOS name that
// is not spelled as the host has it is found without listing its directory
// again. A directory's names are read once and kept while it is in use; the
// host layer reports its own changes, and a change by anyone else shows in
// the directory's times and has the names read again.
#pragma once

#include <stddef.h>

namespace host {

// The first name of directory, in byte order, that is the same DOS name as
// name; false when there is none (or it does not fit found).
bool find_folded(const char* directory, const char* name, char* found, size_t size);

// What the host layer itself did to a directory, just after it did it.
void note_entry_added(const char* directory, const char* name);
void note_entry_removed(const char* directory, const char* name);
// Just before the directory itself is removed.
void forget_directory(const char* directory);

}  // namespace host
