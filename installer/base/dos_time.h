// The packing of a calendar date and time into the 16-bit time and date
// that DOS keeps for each file, and back: the one copy of that bit layout
// for the host layer and the package builder. Each side reads its clock
// through its own C library and hands the fields in.
#ifndef VEYRAND_BASE_DOS_TIME_H
#define VEYRAND_BASE_DOS_TIME_H

#include <stdint.h>

// A broken-down local time: the year in full, month 1 to 12, day 1 to 31,
// hour 0 to 23, minute 0 to 59, second 0 to 60 (60 being a leap second).
struct CalendarTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// The 7-bit year field counts from 1980, so DOS dates end with 2107.
const int32_t DOS_FIRST_YEAR = 1980;
const int32_t DOS_LAST_YEAR = DOS_FIRST_YEAR + 127;

// Time: hours 5 bits, minutes 6 bits, seconds / 2 5 bits; date: years since
// 1980 7 bits, month 4 bits, day 5 bits. A moment before 1980-01-01 is kept
// as 1980-01-01 00:00:00 and one after 2107-12-31 as 2107-12-31 23:59:58,
// the nearest that DOS can hold, so an out-of-range year never wraps into
// another one. A leap second is kept as second 58.
inline void pack_dos_time(const CalendarTime& when, uint16_t* time, uint16_t* date)
{
    if (when.year < DOS_FIRST_YEAR) {
        *time = 0;
        *date = (uint16_t)((1 << 5) | 1);
        return;
    }
    if (when.year > DOS_LAST_YEAR) {
        *time = (uint16_t)((23 << 11) | (59 << 5) | 29);
        *date = (uint16_t)(((DOS_LAST_YEAR - DOS_FIRST_YEAR) << 9) | (12 << 5) | 31);
        return;
    }
    int32_t second = when.second > 59 ? 59 : when.second;
    *time = (uint16_t)((when.hour << 11) | (when.minute << 5) | (second / 2));
    *date = (uint16_t)(((when.year - DOS_FIRST_YEAR) << 9) | (when.month << 5) | when.day);
}

// The fields of a packed time and date, as they stand (not checked).
inline CalendarTime unpack_dos_time(uint16_t time, uint16_t date)
{
    CalendarTime when = {DOS_FIRST_YEAR + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                         (time >> 5) & 0x3F,           (time & 0x1F) * 2};
    return when;
}

#endif
