// Carrying out an update entry: the verdict on the installed file, the
// rebuild, and the new version put in place.
#ifndef VEYRAND_UPDATE_UPDATE_ENTRY_H
#define VEYRAND_UPDATE_UPDATE_ENTRY_H

#include <stdint.h>

#include "package/entry_walk.h"

// Carries out the walk's current update entry with the block stream right
// behind its record; set_file_times is the package header's. The search
// may rewrite the entry's names to where the file was found. True when
// the rebuilt file passed its checksum and stands under new_name.
bool apply_update_entry(EntryWalk* walk, uint8_t set_file_times);

#endif
