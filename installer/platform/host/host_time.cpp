// Local time through the C library, packed by the one DOS time rule.
#include "platform/host/host_time.h"

#include "base/dos_time.h"

namespace host {

void dos_time_of(time_t when, uint16_t* time, uint16_t* date)
{
    struct tm local;
    // A moment beyond the C library's years lies beyond DOS's, on that side.
    CalendarTime calendar = {when < 0 ? DOS_FIRST_YEAR - 1 : DOS_LAST_YEAR + 1, 1, 1, 0, 0, 0};
    if (localtime_r(&when, &local) != nullptr)
        calendar = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
    pack_dos_time(calendar, time, date);
}

bool host_time_of(uint16_t time, uint16_t date, time_t* when)
{
    CalendarTime calendar = unpack_dos_time(time, date);
    struct tm local = {};
    local.tm_sec = calendar.second;
    local.tm_min = calendar.minute;
    local.tm_hour = calendar.hour;
    local.tm_mday = calendar.day;
    local.tm_mon = calendar.month - 1;
    local.tm_year = calendar.year - 1900;
    local.tm_isdst = -1;
    *when = mktime(&local);
    return *when != (time_t)-1;
}

}  // namespace host
