// The backups this run has made. An old version under its backup name is
// taken back by a rerun of an update that an interruption cut off; one that
// this run put there, for an earlier entry that names the same file, is the
// installed file of that entry, not one that a later entry may take back.
#ifndef VEYRAND_UPDATE_RUN_BACKUPS_H
#define VEYRAND_UPDATE_RUN_BACKUPS_H

#include <stdint.h>

#include "base/text.h"

// The latest backups are kept: a later entry of the same file follows the
// one that made the backup within a few entries in any package seen.
const uint16_t REMEMBERED_BACKUPS = 64;

struct RunBackups {
    uint32_t paths[REMEMBERED_BACKUPS];  // identity_name of each backup's path, as DOS sees it
    uint16_t next;                       // the slot the next backup takes
    uint16_t count;                      // slots in use, up to REMEMBERED_BACKUPS
};

extern RunBackups run_backups;

// Notes that this run moved an installed file to path; the oldest of the
// backups noted goes when all the slots are taken.
void note_backup_made(const char* path);
// True when path is one of the backups this run has made, as far as it remembers.
bool backup_made_by_run(const char* path);

#endif
