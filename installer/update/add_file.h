// Writing the new file of an add entry.
#ifndef VEYRAND_UPDATE_ADD_FILE_H
#define VEYRAND_UPDATE_ADD_FILE_H

#include <stdint.h>

#include "format/records.h"

// Carries out the add entry with the block stream right behind its record;
// flags and set_file_times are the package header's. The search may
// rewrite the entry's names to where a file of the new version was found.
void apply_add_entry(EntryRecord& entry, uint16_t flags, uint8_t set_file_times);

#endif
