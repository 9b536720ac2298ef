// A rename never goes over an existing name, so the name a verified file
// is to take is freed first. It is freed by a rename rather than a delete:
// at every moment each file stands whole under its own name, its backup
// name or the entry's temporary names, and a run cut off anywhere leaves
// nothing that a rerun cannot take up again.
#include "update/place_file.h"

#include "base/dos_names.h"
#include "base/text.h"
#include "platform/dos.h"
#include "update/known_sums.h"
#include "update/locate.h"
#include "update/run_backups.h"
#include "update/temporary_file.h"

bool has_separate_backup(const EntryRecord& e)
{
    uint16_t length = text_length(e.backup_name);
    if (length == 0 || e.backup_name[length - 1] == '\\')
        return false;
    return !same_dos_name(e.backup_name, e.target_name) &&
           !same_dos_name(e.backup_name, e.new_name);
}

// The installed file moves to its backup name. False when the move failed
// and the verified file was to take the installed file's own name: then
// nothing is changed and the verified file goes, so the installed file is
// not lost.
static bool move_to_backup(const Placement& p, bool* backed_up)
{
    forget_sums();
    delete_file(p.backup);
    *backed_up = rename_file(p.installed, p.backup);
    if (*backed_up)
        note_backup_made(p.backup);
    if (!*backed_up && same_dos_name(p.name, p.installed)) {
        delete_file(p.written);
        return false;
    }
    return true;
}

// After the last rename failed: what was moved goes back. The verified
// file goes too once every other file stands where it stood; otherwise it
// stays under its temporary name, since what it was to replace may be
// found only under a name of the entry's.
static void undo_placement(const Placement& p, const char* aside, bool displaced, bool backed_up)
{
    forget_sums();
    bool restored = !displaced || rename_file(aside, p.name);
    if (backed_up)
        restored = rename_file(p.backup, p.installed) && restored;
    if (restored)
        delete_file(p.written);
}

bool put_new_file_in_place(const EntryStep& step)
{
    Placement placement = {step.names.built, step.entry.new_name, 0, 0, false};
    return put_in_place(step.names, placement);
}

bool can_take_verified_file(const char* name)
{
    return name_aside(temporary_file, name) != 0 && !directory_stands_under(name);
}

bool put_in_place(TemporaryFile& names, const Placement& p)
{
    forget_sums();
    const char* aside = name_aside(names, p.name);
    if (aside == 0 || directory_stands_under(p.name)) {
        delete_file(p.written);
        return false;
    }
    bool backed_up = false;
    if (p.backup != 0 && !move_to_backup(p, &backed_up))
        return false;
    // A file an earlier run left aside is no loss: an installed file is
    // taken back from there before it is rebuilt, and whatever else stood
    // under the name is what this file replaces.
    delete_file(aside);
    bool displaced = rename_file(p.name, aside);
    if (!rename_file(p.written, p.name)) {
        undo_placement(p, aside, displaced, backed_up);
        return false;
    }
    if (displaced)
        delete_file(aside);
    if (p.backup != 0 && p.delete_backup)
        delete_file(p.backup);
    return true;
}
