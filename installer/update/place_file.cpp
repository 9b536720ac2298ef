// Each destination name is deleted before a rename onto it, since a rename
// never goes over an existing name. The sequence runs only once the file
// has been verified, with every file of the entry closed.
#include "update/place_file.h"

#include "base/dos_names.h"
#include "platform/dos.h"

// The installed file moves to its backup name. False when the move failed
// and the verified file was to take the installed file's own name: then
// nothing is changed and the verified file goes, so the installed file is
// not lost.
static bool move_to_backup(const Placement& p, bool* backed_up)
{
    delete_file(p.backup);
    *backed_up = rename_file(p.installed, p.backup);
    if (!*backed_up && same_dos_name(p.name, p.installed)) {
        delete_file(p.written);
        return false;
    }
    return true;
}

bool put_in_place(const Placement& p)
{
    bool backed_up = false;
    if (p.backup != 0 && !move_to_backup(p, &backed_up))
        return false;
    bool replaced = delete_file(p.name);
    if (rename_file(p.written, p.name)) {
        if (p.backup != 0 && p.delete_backup)
            delete_file(p.backup);
        return true;
    }
    // The last rename failed. An installed file moved to its backup name
    // goes back. The verified file goes only when it is a new file and
    // nothing was deleted for it; otherwise it stays under its temporary
    // name, since what it was to replace may be gone.
    if (backed_up)
        rename_file(p.backup, p.installed);
    else if (p.installed == 0 && !replaced)
        delete_file(p.written);
    return false;
}
