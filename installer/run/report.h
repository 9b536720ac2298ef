// The tally of what the run did, the list of names that failed, and the
// summary printed at the end.
#ifndef VEYRAND_RUN_REPORT_H
#define VEYRAND_RUN_REPORT_H

#include <stdint.h>

// Counters wrap at 65536; the failure counters stay in step with the list.
struct OutcomeTally {
    uint16_t dirs_added;
    uint16_t dirs_deleted;
    uint16_t files_added;
    uint16_t files_deleted;
    uint16_t files_updated;
    uint16_t files_up_to_date;
    uint16_t add_failures;          // items of the list whose type is not an update
    uint16_t update_failures;       // items of the list whose type is an update
};

const uint16_t FAILURE_AREA_SIZE = 8192;

// Items back to back: name_length, the entry type, the name's bytes. A zero
// byte stands behind the last item's name (not counted in used).
struct FailureList {
    uint16_t used;
    uint8_t area[FAILURE_AREA_SIZE];
};

extern OutcomeTally tally;
extern FailureList failure_list;

// Appends name with the current entry's type. Returns false, storing
// nothing, when the item would not fit the area.
bool add_failure(const char* name);
// An update entry failed on name: update_failures + 1 with the stored item.
void record_update_failure(const char* name);
// An add entry failed on name: add_failures + 1 with the stored item.
void record_add_failure(const char* name);
// Prints the heading and the listed names; true when a name was listed.
bool report_failures();
// Prints the summary, then the failure report; returns what that returned.
bool report_summary();
// Five decimal digits with leading zeros, on standard error.
void print_count(uint16_t count);

#endif
