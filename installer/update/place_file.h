// Putting a verified file in place: the one rename sequence of add and
// update entries.
#ifndef VEYRAND_UPDATE_PLACE_FILE_H
#define VEYRAND_UPDATE_PLACE_FILE_H

#include "package/records.h"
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
// True when a verified file can be put in place under name: no directory
// stands there, and the name it moves a file aside under fits beside it.
// The entry's temporary names must have been given.
bool can_take_verified_file(const char* name);
// Moves whatever file stands under the name aside, beside it, before renaming
// the verified file onto it, and deletes it only once the verified file
// stands there. A directory under the name is left as it is, and the
// verified file goes. True once it stands there; otherwise every file is back under its
// own name, as far as the platform lets it be. The entry's temporary
// names must have been given.
bool put_in_place(TemporaryFile& names, const Placement& placement);
// Puts the entry's verified temporary file in place under new_name as a
// new file, with no installed file to move to a backup. When the rename
// fails, a file that stood under the name stands there again and the new
// file goes.
bool put_new_file_in_place(const EntryStep& step);

#endif
