// What a run cut off part way leaves of an entry, and what a rerun of the
// same update does with it: an installed file moved aside or to its backup
// name is taken back, and what no longer serves is removed.
#ifndef VEYRAND_UPDATE_LEFTOVERS_H
#define VEYRAND_UPDATE_LEFTOVERS_H

#include <stdint.h>

#include "format/records.h"
#include "update/entry_step.h"
#include "update/locate.h"

// What becomes of an installed file found where an interrupted run moved it.
enum MovedFile : uint8_t {
    LEAVE_MOVED_FILE,      // it stays there: the verification pass changes nothing
    TAKE_BACK_MOVED_FILE,  // it moves back under its own name first
};

// Names the update entry's temporary files, then finds and identifies its
// installed file as locate_file does. When it is not found, the old
// version that an interrupted run moved aside or to the backup name counts
// as found (a backup this run made for an earlier entry of the same file is
// no such file): the names are rewritten to the directory where it lies, and
// with TAKE_BACK_MOVED_FILE it is moved back under the installed file's
// name, so that the entry goes on as if it had never moved. The
// alternatives, when given, count as old versions wherever the old version
// does. An update to another name that was carried out already is up to
// date, its installed name now the new one.
FileStatus locate_installed_file(const EntryStep& step, MovedFile moved,
                                 AlternativeList* alternatives = 0);
// Names the add entry's temporary files, then finds and identifies a file
// under its new name as locate_file does. When there is none, an old
// version that an interrupted run moved aside counts as found where it
// lies, with the names rewritten to that directory, so that the new file
// takes its place there.
FileStatus locate_added_file(const EntryStep& step);
// The same for an entry alone, with the run's temporary names: for a
// reader of the package that is not a run.
FileStatus locate_added_file(EntryRecord& entry, uint16_t flags);
// Once the new version stands under the entry's name (as the search
// rewrote it): the entry's temporary files go, and under PKG_DELETE_BACKUPS
// a backup of an old version, or of one of the alternatives when given,
// that a cut-off run left behind.
void remove_update_leftovers(const EntryStep& step, AlternativeList* alternatives = 0);
// The same for an add entry, which has no backup.
void remove_add_leftovers(const EntryStep& step);
// Once a delete entry's file is gone: the file that an add of the same
// name was building when its run was cut off goes too (the add's names
// follow from its name). A file an add moved aside is left, since it may
// be a file of the user's that the add was to replace.
void remove_added_file_leftover(const char* name);

#endif
