// The host's clock in DOS's packed time and date, read as local time.
#pragma once

#include <stdint.h>
#include <time.h>

namespace host {

void dos_time_of(time_t when, uint16_t* time, uint16_t* date);
// False when the host cannot represent the packed moment.
bool host_time_of(uint16_t time, uint16_t date, time_t* when);

}  // namespace host
