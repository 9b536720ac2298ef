// Putting a verified file in place: the one rename sequence of add and
// update entries.
#ifndef VEYRAND_UPDATE_PLACE_FILE_H
#define VEYRAND_UPDATE_PLACE_FILE_H

#include "format/records.h"
#include "update/entry_step.h"
#include "update/temporary_file.h"

// Where a verified file goes. For an update entry the installed file it
// replaces may move to a backup name first.
struct Placement {
    const char* written;    // the verified file, under its temporary name
    const char* name;       // the name it is to stand under
    const char* installed;  // the installed file an update entry replaces; 0 for an added file
    const char* backup;     // where the installed file moves first; 0: no backup step
    bool delete_backup;     // the backup goes once the verified file stands in place
};

// The backup name names a file of its own: not nothing, not a bare
// directory, and neither the installed file nor the new name, which the
// backup steps would otherwise delete.
bool has_separate_backup(const EntryRecord& entry);
// The name an update entry's rebuilt file is put in place under: its new
// name, unless that differs from the installed file's only in letter case
// (README.md -> readme.md, lib\A.JS -> LIB\A.JS). Such a name is the
// installed file's own, so it is put together from the directories where
// that file was found and the new spelling of its last part, which it takes
// where no other file answers to it (put_in_place): where a directory holds
// one name in two spellings, the new file goes where the old one was found.
const char* placed_name(const EntryRecord& entry);
// True when a verified file can be put in place under name: no directory
// stands there, and the name it moves a file aside under fits beside it.
// The entry's temporary names must have been given.
bool can_take_verified_file(const char* name);
// Moves whatever file stands under the name aside, beside it, before renaming
// the verified file onto it, and deletes it only once the verified file
// stands there. Where the name is the installed file's own, it is that file
// that moves, under the spelling it was identified by, and no other: once it
// has gone to its backup nothing more moves. A name that respells the
// installed file's is taken only where no file answers to it once the
// installed file has moved; otherwise the verified file takes the installed
// file's spelling. A directory under the name is left as it is, and the
// verified file goes. True once it stands there; otherwise every file is back under its
// own name, as far as the platform lets it be. The entry's temporary
// names must have been given.
bool put_in_place(TemporaryFile& names, const Placement& placement);
// Puts the entry's verified temporary file in place under new_name as a
// new file, with no installed file to move to a backup. When the rename
// fails, a file that stood under the name stands there again and the new
// file goes.
bool put_new_file_in_place(const EntryStep& step);
// Puts an add entry's verified file in place under new_name. The format
// lets it replace whatever file stands there; where the package keeps its
// backups (a backup name of its own, PKG_DELETE_BACKUPS clear) that file
// moves to the backup name first, as an update's installed file does, so
// that a file of the user's under a name the update adds is kept.
bool put_added_file_in_place(const EntryStep& step);

#endif
