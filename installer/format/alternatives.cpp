#include "format/alternatives.h"

int8_t absent_version(const AlternativeList& list)
{
    for (uint8_t k = 0; k < list.count; k++)
        if (is_absent_version(list.version[k]))
            return (int8_t)k;
    return NO_ALTERNATIVE;
}
