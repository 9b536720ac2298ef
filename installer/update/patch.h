// Rebuilding an installed file from the delta stream of an update entry.
#ifndef VEYRAND_UPDATE_PATCH_H
#define VEYRAND_UPDATE_PATCH_H

// Carries out the current update entry with the block stream right behind
// its record. True when the rebuilt file passed its checksum and stands
// under new_name.
bool apply_update_entry();

#endif
