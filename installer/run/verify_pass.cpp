// Before anything is changed, every update entry's installed file is found
// and identified once. The walk reads the entries exactly as the update
// pass does, so both meet every record at the same place; it changes no
// file and records only failures. Where the package begins with a
// verification list and is as its builder wrote it (its integrity record
// holds), the pass reads the list instead and stops behind it; a package
// without a record is walked whatever it begins with.
#include "run/verify_pass.h"

#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "package/entry_walk.h"
#include "package/verify_list_reader.h"
#include "run/installer_run.h"
#include "update/old_versions.h"

// Prints the verdict on the update entry's file, found as status says;
// false when the entry fails.
static bool judge_entry(const EntryRecord& e, FileStatus status)
{
    switch (status) {
    case STATUS_OLD_VERSION:
        print_message(MSG_VERIFIED);
        return true;
    case STATUS_UP_TO_DATE:
        print_message(MSG_UP_TO_DATE);
        return true;
    case STATUS_WRONG_VERSION:
        // A quiet entry passes over a file of neither version silently.
        if (e.type == ENTRY_UPDATE_QUIET)
            return true;
        print_message(MSG_INVALID_FILE);
        break;
    default:
        print_message(MSG_NOT_FOUND);
        break;
    }
    // Neither failure rewrites the names, so the package's name is listed.
    record_update_failure(e.target_name, e.type);
    return false;
}

// The name is printed before the search begins.
static void announce(const EntryRecord& e)
{
    print_message(MSG_VERIFYING);
    print_name(e.target_name);
}

// A file an interrupted run moved away is found where it lies, so that a
// rerun is not refused before it could take the file back. A file of any
// old version the entry carries is one the update pass rebuilds.
static bool verify_entry(EntryWalk* walk)
{
    announce(*walk->entry);
    return judge_entry(*walk->entry,
                       locate_old_version(walk, LEAVE_MOVED_FILE, &entry_alternatives));
}

// The listed copies stand for the update entries, in their order: the
// same lines and failures, without a byte of the entries' data decoded.
static bool verify_listed_entries(VerifyList* list, EntryRecord& e, uint16_t flags)
{
    bool failed = false;
    while (next_listed_entry(list, &e)) {
        if (!is_update_entry(e.type))
            continue;
        announce(e);
        if (!judge_entry(e, locate_listed_version(list, e, flags, &entry_alternatives)))
            failed = true;
    }
    return failed;
}

bool run_verification_pass()
{
    InstallerRun& run = installer;
    EntryRecord& e = run.entry;
    bool failed = false;
    EntryWalk walk;
    start_entry_walk(&walk, &run.header, &e, WALK_TRUSTING);
    bool first = true;
    while (next_entry(&walk)) {
        VerifyList list;
        if (first && run.package_as_written && open_verify_list(&walk, &list))
            return verify_listed_entries(&list, e, run.header.flags);
        first = false;
        if (is_update_entry(e.type) && !verify_entry(&walk))
            failed = true;
        finish_entry(&walk);
    }
    return failed;
}
