// An update entry rebuilds the installed file from two inputs read strictly
// front to back, the installed file and the delta stream, into a temporary
// file in the current directory. The installed file is only ever read; it
// is renamed or deleted only after the rebuilt file has been stored in full
// and has passed its checksum.
#include "update/update_entry.h"

#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "outcome/tally.h"
#include "update/file_time.h"
#include "update/leftovers.h"
#include "update/locate.h"
#include "update/old_versions.h"
#include "update/place_file.h"
#include "update/rebuild.h"
#include "update/temporary_file.h"

// The rebuilt file goes under new_name; the installed file is kept under
// a separate backup name, which the package may ask to delete at the end.
static bool put_rebuilt_file_in_place(const EntryStep& step)
{
    const EntryRecord& e = step.entry;
    bool backing_up = has_separate_backup(e);
    Placement placement = {step.names.built, placed_name(e), e.target_name,
                           backing_up ? e.backup_name : 0, (step.flags & PKG_DELETE_BACKUPS) != 0};
    return put_in_place(step.names, placement);
}

// Builds the new version from the stream of the version found and puts it
// in place. A missing file of the old version that lacks it goes in as an
// added file does: there is no installed file to move to a backup.
static bool rebuild_and_place(const EntryStep& step, const AlternativeList& alternatives)
{
    uint32_t stream_end = enter_delta_stream(step.entry, alternatives);
    if (alternatives.chosen != NO_ALTERNATIVE &&
        is_absent_version(alternatives.version[alternatives.chosen]))
        return build_missing_file(step, stream_end) && put_new_file_in_place(step);
    return rebuild_installed_file(step, stream_end) && put_rebuilt_file_in_place(step);
}

// The verdict of an entry whose file is not the old version; the delta
// stream stays unread.
static void report_not_old(const EntryStep& step, FileStatus status)
{
    const EntryRecord& e = step.entry;
    bool counted = e.type == ENTRY_UPDATE;
    switch (status) {
    case STATUS_WRONG_VERSION:
        if (counted) {
            print_message(MSG_INVALID_FILE);
            record_update_failure(e.target_name, e.type);
        }
        break;
    case STATUS_UP_TO_DATE:
        print_message(MSG_UP_TO_DATE);
        if (counted) {
            tally.files_up_to_date++;
            touch_file(e.target_name, step);
        }
        break;
    default:
        print_message(MSG_NOT_FOUND);
        record_update_failure(e.target_name, e.type);
        break;
    }
}

bool apply_update_entry(EntryWalk* walk, uint8_t set_file_times)
{
    EntryRecord& entry = *walk->entry;
    EntryStep step = {entry, walk->flags, set_file_times, temporary_file};
    print_message(MSG_VERIFYING);
    print_name(entry.target_name);
    AlternativeList& alternatives = entry_alternatives;
    FileStatus status = locate_old_version(walk, TAKE_BACK_MOVED_FILE, &alternatives);
    if (status != STATUS_OLD_VERSION) {
        report_not_old(step, status);
        if (status == STATUS_UP_TO_DATE)
            remove_update_leftovers(step, &alternatives);
        return false;
    }
    print_message(MSG_UPDATING);
    print_name(entry.new_name);
    if (!rebuild_and_place(step, alternatives)) {
        print_message(MSG_CORRUPT);
        record_update_failure(entry.new_name, entry.type);
        return false;
    }
    print_message(MSG_SUCCESSFUL);
    if (entry.type == ENTRY_UPDATE)
        tally.files_updated++;
    return true;
}
