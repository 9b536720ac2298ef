// A failure is counted only once its item is stored, so that the report,
// which counts the items down, prints exactly what the list holds.
#include "outcome/failure_list.h"

#include "base/text.h"
#include "format/records.h"
#include "outcome/tally.h"

FailureList failure_list;

bool add_failure(const char* name, uint8_t type)
{
    FailureList& list = failure_list;
    uint16_t length = field_length(name, NAME_SIZE - 1);
    // The item and the zero byte kept behind its name must fit the area.
    if ((uint32_t)list.used + 2 + length + 1 > FAILURE_AREA_SIZE)
        return false;
    list.area[list.used++] = (uint8_t)length;
    list.area[list.used++] = type;
    copy_bytes(list.area + list.used, name, length);
    list.used += length;
    list.area[list.used] = 0;
    return true;
}

void record_update_failure(const char* name, uint8_t type)
{
    if (add_failure(name, type))
        tally.update_failures++;
}

void record_add_failure(const char* name, uint8_t type)
{
    if (add_failure(name, type))
        tally.add_failures++;
}
