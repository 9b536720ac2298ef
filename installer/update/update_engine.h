// The update engine as a whole, as the run sees it: its parts keep their
// state in fixed static storage, and one reset gives all of it the fresh
// state of a new process.
#ifndef VEYRAND_UPDATE_UPDATE_ENGINE_H
#define VEYRAND_UPDATE_UPDATE_ENGINE_H

// Zeroes the search, the reader and writer of files, the temporary names,
// the kept copy, the alternatives and the run's backups.
void reset_update_engine();

#endif
