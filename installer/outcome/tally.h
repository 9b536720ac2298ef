// The tally of what the run did: one counter for each kind of outcome.
#ifndef VEYRAND_OUTCOME_TALLY_H
#define VEYRAND_OUTCOME_TALLY_H

#include <stdint.h>

#include "base/text.h"

// Counters wrap at 65536; the failure counters stay in step with the
// failure list.
struct OutcomeTally {
    uint16_t dirs_added;
    uint16_t dirs_deleted;
    uint16_t files_added;
    uint16_t files_deleted;
    uint16_t files_updated;
    uint16_t files_up_to_date;
    uint16_t add_failures;     // items of the failure list whose type is not an update
    uint16_t update_failures;  // items of the failure list whose type is an update
};

extern OutcomeTally tally;

// Every counter back to 0, as a fresh process has them.
inline void reset_tally() { fill_zero(&tally, sizeof tally); }

#endif
