// What a run cut off part way leaves of an entry, and what a rerun of the
// same update does with it: an installed file moved aside or to its backup
// name is taken back, and what no longer serves is removed.
#ifndef VEYRAND_UPDATE_LEFTOVERS_H
#define VEYRAND_UPDATE_LEFTOVERS_H

#include <stdint.h>

#include "package/records.h"
#include "update/locate.h"

// For an update entry whose installed file was not found, with its names
// as the package gives them and its temporary names given: the old version
// moved aside, or to its backup name, by an interrupted run. On
// STATUS_OLD_VERSION the names are rewritten to where it lies and
// file_search.path holds its path; otherwise nothing changed.
FileStatus find_moved_installed_file(EntryRecord& entry, uint16_t flags);
// The same, and the file found is moved back under the installed file's
// name, so that the entry goes on as if it had never moved.
FileStatus take_back_installed_file(EntryRecord& entry, uint16_t flags);
// Once the new version stands under the entry's name (as the search
// rewrote it): the entry's temporary files go, and under PKG_DELETE_BACKUPS
// a backup of the old version that a cut-off run left behind.
void remove_update_leftovers(const EntryRecord& entry, uint16_t flags);
// The same for an add entry, which has no backup.
void remove_add_leftovers(const EntryRecord& entry);

#endif
