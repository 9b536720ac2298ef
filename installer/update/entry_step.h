// One entry's way through the update engine: what each of its steps is
// handed, rather than reading the run's settings and names from where they
// are kept.
#ifndef VEYRAND_UPDATE_ENTRY_STEP_H
#define VEYRAND_UPDATE_ENTRY_STEP_H

#include <stdint.h>

#include "package/records.h"
#include "update/temporary_file.h"

struct EntryStep {
    EntryRecord& entry;      // a search may rewrite its names to where a file was found
    uint16_t flags;          // the package header's flags
    uint8_t set_file_times;  // the package header's: non-zero stamps written files
    TemporaryFile& names;    // the entry's temporary names, given before the search
};

#endif
