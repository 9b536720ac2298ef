// What the run reports at its end: the summary of the tally and the list
// of names that failed.
#ifndef VEYRAND_OUTCOME_REPORT_H
#define VEYRAND_OUTCOME_REPORT_H

// Prints the heading and the listed names, counting the failure counters
// down to 0; true when a name was listed.
bool report_failures();
// Prints the summary, then the failure report; returns what that returned.
bool report_summary();

#endif
