// Local time through the C library, packed by the one DOS time rule.
#include "platform/host/host_time.h"

#include "base/dos_time.h"

namespace host {

void dos_time_of(time_t when, uint16_t* time, uint16_t* date)
{
    struct tm local;
    if (localtime_r(&when, &local) == nullptr) {
        // Beyond the C library's years: the side of the range it fell off.
        CalendarTime edge = {when < 0 ? DOS_FIRST_YEAR - 1 : DOS_LAST_YEAR + 1, 1, 1, 0, 0, 0};
        pack_dos_time(edge, time, date);
        return;
    }
    CalendarTime calendar;
    calendar.year = local.tm_year + 1900;
    calendar.month = (uint8_t)(local.tm_mon + 1);
    calendar.day = (uint8_t)local.tm_mday;
    calendar.hour = (uint8_t)local.tm_hour;
    calendar.minute = (uint8_t)local.tm_min;
    calendar.second = (uint8_t)local.tm_sec;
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
