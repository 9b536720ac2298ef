// Windows file times in DOS's packed time and date, read as local time by
// the host layer's one rule (the C runtime's local time, so that TZ decides
// as it does on a POSIX host).
#pragma once

#include <stdint.h>
#include <windows.h>

namespace win {

void dos_time_of(const FILETIME& when, uint16_t* time, uint16_t* date);
// False when the packed moment has no Windows file time.
bool file_time_of(uint16_t time, uint16_t date, FILETIME* when);

}  // namespace win
