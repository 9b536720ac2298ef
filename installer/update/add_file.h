// Writing the new file of an add entry.
#ifndef VEYRAND_UPDATE_ADD_FILE_H
#define VEYRAND_UPDATE_ADD_FILE_H

// Carries out the current add entry with the block stream right behind its
// record.
void apply_add_entry();

#endif
