// An interrupted run leaves each file whole under one of its names: the
// installed file under its own name, moved aside beside it, or under its
// backup name; the new version under its name or the entry's temporary
// name. The old version is recognised by its checksum wherever it lies, so
// a rerun takes it back and carries out the entry as usual; a temporary
// file is only ever rebuilt, never trusted.
#include "update/leftovers.h"

#include "base/dos_names.h"
#include "base/text.h"
#include "update/known_sums.h"

#include "platform/dos.h"
#include "update/kept_region.h"
#include "update/place_file.h"
#include "update/temporary_file.h"

// A backup from the root names one place, so it is the installed file's
// only where no search could have found that file below the current
// directory.
static bool backup_is_searchable(const EntryStep& step)
{
    const EntryRecord& e = step.entry;
    if (!has_separate_backup(e))
        return false;
    return e.backup_name[0] != '\\' || (step.flags & PKG_SEARCH_SUBDIRS) == 0;
}

// With the entry's names as the package gives them. On STATUS_OLD_VERSION
// file_search.path holds where the file lies.
static FileStatus find_moved_installed_file(const EntryStep& step, AlternativeList* alternatives)
{
    EntryRecord& entry = step.entry;
    const char* aside = name_aside(step.names, placed_name(entry));
    if (aside != 0 && locate_leftover(entry, step.flags, aside, alternatives) == STATUS_OLD_VERSION)
        return STATUS_OLD_VERSION;
    if (backup_is_searchable(step) &&
        locate_leftover(entry, step.flags, entry.backup_name, alternatives) == STATUS_OLD_VERSION)
        return STATUS_OLD_VERSION;
    return STATUS_NOT_FOUND;
}

// An update that gives its file another name, carried out already: the
// installed file is gone and its new name holds the new version. The rest
// of the entry works on that file, under its new name.
static bool renamed_already(const EntryStep& step)
{
    EntryRecord& entry = step.entry;
    if (same_dos_name(entry.new_name, entry.target_name) ||
        locate_file(entry, step.flags, "", entry.new_name) != STATUS_UP_TO_DATE)
        return false;
    copy_bytes(entry.target_name, entry.new_name, NAME_SIZE);
    return true;
}

// Renames the old version that locate_leftover found last back under the
// installed file's name in its directory, put together where the search
// puts its rewritten names: it fits there, since the leftover was
// identified only where the rewritten names fit.
static bool move_leftover_back(const EntryRecord& entry)
{
    FileSearch& s = file_search;
    forget_sums();
    return join_text(s.joined, SEARCH_PATH_SIZE, s.directory, entry.target_name) &&
           rename_file(s.path, s.joined);
}

// The way back of an update that was cut off once it had moved its
// installed file aside: the two share their temporary names, and that
// file, the update's old version, is this entry's new one. It is up to
// date once it stands under its name again.
static FileStatus new_version_aside(const EntryStep& step, MovedFile moved)
{
    EntryRecord& entry = step.entry;
    const char* aside = name_aside(step.names, entry.new_name);
    if (aside == 0 || identify_file(entry, aside, 0) != STATUS_UP_TO_DATE)
        return STATUS_NOT_FOUND;
    if (moved == TAKE_BACK_MOVED_FILE) {
        forget_sums();
        if (!rename_file(aside, entry.new_name))
            return STATUS_NOT_FOUND;
    }
    return STATUS_UP_TO_DATE;
}

FileStatus locate_installed_file(const EntryStep& step, MovedFile moved,
                                 AlternativeList* alternatives)
{
    EntryRecord& entry = step.entry;
    name_temporary_files(step.names, entry);
    forget_listed_files();
    FileStatus status = locate_file(entry, step.flags, "", entry.target_name, alternatives);
    if (status != STATUS_NOT_FOUND)
        return status;
    if (find_moved_installed_file(step, alternatives) != STATUS_OLD_VERSION) {
        if (renamed_already(step))
            return STATUS_UP_TO_DATE;
        return new_version_aside(step, moved);
    }
    // A file that cannot move back is not found, and the entry fails under
    // the names the package gives it.
    if (moved == TAKE_BACK_MOVED_FILE && !move_leftover_back(entry))
        return STATUS_NOT_FOUND;
    take_leftover_names();
    return STATUS_OLD_VERSION;
}

FileStatus locate_added_file(const EntryStep& step)
{
    EntryRecord& entry = step.entry;
    name_temporary_files(step.names, entry);
    FileStatus status = locate_file(entry, step.flags, "", entry.new_name);
    if (status != STATUS_NOT_FOUND)
        return status;
    const char* aside = name_aside(step.names, entry.new_name);
    if (aside == 0)
        return status;
    if (locate_leftover(entry, step.flags, aside, 0) != STATUS_OLD_VERSION)
        return STATUS_NOT_FOUND;
    take_leftover_names();
    return STATUS_OLD_VERSION;
}

FileStatus locate_added_file(EntryRecord& entry, uint16_t flags)
{
    EntryStep step = {entry, flags, 0, temporary_file};
    return locate_added_file(step);
}

void remove_add_leftovers(const EntryStep& step)
{
    forget_sums();
    delete_file(step.names.built);
    if (const char* aside = name_aside(step.names, placed_name(step.entry)))
        delete_file(aside);
}

void remove_added_file_leftover(const char* name)
{
    char built[DOS_NAME_SIZE];
    write_temporary_name(built, added_file_identity(name), "TMP");
    forget_sums();
    delete_file(built);
}

void remove_update_leftovers(const EntryStep& step, AlternativeList* alternatives)
{
    const EntryRecord& entry = step.entry;
    remove_add_leftovers(step);
    if (has_kept_region(entry))
        delete_file(step.names.kept);
    // A backup is deleted only when it holds the old version: then it is
    // the one this update made, which the package wants gone.
    if ((step.flags & PKG_DELETE_BACKUPS) != 0 && has_separate_backup(entry) &&
        identify_file(entry, entry.backup_name, alternatives) == STATUS_OLD_VERSION) {
        forget_sums();
        delete_file(entry.backup_name);
    }
}
