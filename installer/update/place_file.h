// Putting a verified file in place: the one rename sequence of add and
// update entries.
#ifndef VEYRAND_UPDATE_PLACE_FILE_H
#define VEYRAND_UPDATE_PLACE_FILE_H

// Where a verified file goes. For an update entry the installed file it
// replaces may move to a backup name first.
struct Placement {
    const char* written;            // the verified file, under its temporary name
    const char* name;               // the name it is to stand under
    const char* installed;          // the installed file an update entry replaces; 0 for an added file
    const char* backup;             // where the installed file moves first; 0: no backup step
    bool delete_backup;             // the backup goes once the verified file stands in place
};

// Deletes each destination name before renaming onto it. True once the
// verified file stands under its name.
bool put_in_place(const Placement& placement);

#endif
