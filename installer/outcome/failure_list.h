// The list of names whose entries failed, each with its entry type, kept
// for the failure report at the end of the run.
#ifndef VEYRAND_OUTCOME_FAILURE_LIST_H
#define VEYRAND_OUTCOME_FAILURE_LIST_H

#include <stdint.h>

#include "base/text.h"

const uint16_t FAILURE_AREA_SIZE = 8192;

// Items back to back: name_length, the entry type, the name's bytes. A zero
// byte stands behind the last item's name (not counted in used).
struct FailureList {
    uint16_t used;
    uint8_t area[FAILURE_AREA_SIZE];
};

extern FailureList failure_list;

// An empty list, as a fresh process has it.
inline void reset_failure_list() { fill_zero(&failure_list, sizeof failure_list); }
// Appends name with the entry type. Returns false, storing nothing, when
// the item would not fit the area.
bool add_failure(const char* name, uint8_t type);
// An update entry of the given type failed on name: update_failures + 1
// with the stored item.
void record_update_failure(const char* name, uint8_t type);
// An entry of any other type failed on name: add_failures + 1 with the
// stored item.
void record_add_failure(const char* name, uint8_t type);

#endif
