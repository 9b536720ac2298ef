// File times through the host's local time rule: a Windows file time counts
// 100 ns steps from 1601, the C runtime's time_t seconds from 1970.
#include "platform/windows/windows_time.h"

#include "platform/host/host_time.h"

namespace win {
namespace {

const int64_t STEPS_PER_SECOND = 10000000;
const int64_t SECONDS_1601_TO_1970 = 11644473600LL;

}  // namespace

void dos_time_of(const FILETIME& when, uint16_t* time, uint16_t* date)
{
    int64_t steps = (int64_t)((uint64_t)when.dwHighDateTime << 32 | when.dwLowDateTime);
    host::dos_time_of((time_t)(steps / STEPS_PER_SECOND - SECONDS_1601_TO_1970), time, date);
}

bool file_time_of(uint16_t time, uint16_t date, FILETIME* when)
{
    time_t seconds;
    if (!host::host_time_of(time, date, &seconds) || seconds < 0)
        return false;
    uint64_t steps = (uint64_t)((int64_t)seconds + SECONDS_1601_TO_1970) * STEPS_PER_SECOND;
    when->dwLowDateTime = (DWORD)steps;
    when->dwHighDateTime = (DWORD)(steps >> 32);
    return true;
}

}  // namespace win
