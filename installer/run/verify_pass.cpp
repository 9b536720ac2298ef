// Before anything is changed, every update entry's installed file is found
// and identified once. The walk reads the entries exactly as the update
// pass does, so both meet every record at the same place; it changes no
// file and records only failures.
#include "run/verify_pass.h"

#include "outcome/console.h"
#include "outcome/failure_list.h"
#include "package/entry_walk.h"
#include "run/installer_run.h"
#include "update/old_versions.h"

// Prints the verdict on the update entry's file; false when the entry
// fails.
static bool verify_entry(EntryWalk* walk)
{
    EntryRecord& e = *walk->entry;
    print_message(MSG_VERIFYING);
    print_name(e.target_name);
    // A file an interrupted run moved away is found where it lies, so that
    // a rerun is not refused before it could take the file back. A file of
    // any old version the entry carries is one the update pass rebuilds.
    AlternativeList& alternatives = entry_alternatives;
    switch (locate_old_version(walk, LEAVE_MOVED_FILE, &alternatives)) {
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

bool run_verification_pass()
{
    InstallerRun& run = installer;
    EntryRecord& e = run.entry;
    bool failed = false;
    EntryWalk walk;
    start_entry_walk(&walk, &run.header, &e, WALK_TRUSTING);
    while (next_entry(&walk)) {
        if (is_update_entry(e.type) && !verify_entry(&walk))
            failed = true;
        finish_entry(&walk);
    }
    return failed;
}
