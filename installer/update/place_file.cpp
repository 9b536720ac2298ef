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
static void undo_placement(const Placement& p, const char* aside, const char* freed, bool displaced,
                           bool backed_up)
{
    forget_sums();
    bool restored = !displaced || rename_file(aside, freed);
    if (backed_up)
        restored = rename_file(p.backup, p.installed) && restored;
    if (restored)
        delete_file(p.written);
}

// The placed name, put together where it differs from the installed
// file's only in letter case; both have the same length.
static char respelled_name[NAME_SIZE];

static uint16_t directory_length(const char* path)
{
    uint16_t length = text_length(path);
    while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/' &&
           path[length - 1] != ':')
        length--;
    return length;
}

const char* placed_name(const EntryRecord& e)
{
    if (!is_update_entry(e.type) || e.new_name[0] == 0 || !same_dos_name(e.new_name, e.target_name))
        return e.new_name;
    uint16_t length = text_length(e.target_name);
    uint16_t directory = directory_length(e.target_name);
    copy_bytes(respelled_name, e.target_name, directory);
    copy_bytes(respelled_name + directory, e.new_name + directory, length - directory + 1u);
    return respelled_name;
}

// The name is the installed file's in another spelling: the same name to
// DOS, which a host directory may hold twice.
static bool respells_installed_file(const Placement& p)
{
    return p.installed != 0 && same_dos_name(p.name, p.installed) &&
           !same_text(p.name, p.installed);
}

// Whatever answers to the name once the installed file has moved away is
// another file, or a directory, of its own.
static bool something_answers_to(const char* name)
{
    FindArea& area = file_search.areas[0];
    return find_first(name, &area, ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_READ_ONLY);
}

bool put_new_file_in_place(const EntryStep& step)
{
    Placement placement = {step.names.built, step.entry.new_name, 0, 0, false};
    return put_in_place(step.names, placement);
}

bool put_added_file_in_place(const EntryStep& step)
{
    const EntryRecord& e = step.entry;
    bool keeping = (step.flags & PKG_DELETE_BACKUPS) == 0 && has_separate_backup(e) &&
                   file_stands_under(e.new_name);
    Placement placement = {step.names.built, e.new_name, keeping ? e.new_name : 0,
                           keeping ? e.backup_name : 0, false};
    return put_in_place(step.names, placement);
}

bool can_take_verified_file(const char* name)
{
    return name_aside(temporary_file, name) != 0 && !directory_stands_under(name);
}

bool put_in_place(TemporaryFile& names, const Placement& p)
{
    forget_sums();
    bool respelled = respells_installed_file(p);
    const char* aside = name_aside(names, p.name);
    if (aside == 0 || directory_stands_under(respelled ? p.installed : p.name)) {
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
    // Under the installed file's own name only the installed file moves,
    // by the spelling that identified it: another spelling of the name may
    // lead a host to a file of the user's.
    bool own_name = p.installed != 0 && same_dos_name(p.name, p.installed);
    const char* freed = own_name ? p.installed : p.name;
    bool displaced = !(own_name && backed_up) && rename_file(freed, aside);
    const char* name = respelled && something_answers_to(p.name) ? p.installed : p.name;
    if (!rename_file(p.written, name)) {
        undo_placement(p, aside, freed, displaced, backed_up);
        return false;
    }
    if (displaced)
        delete_file(aside);
    if (p.backup != 0 && p.delete_backup)
        delete_file(p.backup);
    return true;
}
