// The console helpers through which every part of the installer writes to
// the user: package messages, names, counts and line ends, all on standard
// error.
#ifndef VEYRAND_OUTCOME_CONSOLE_H
#define VEYRAND_OUTCOME_CONSOLE_H

#include <stdint.h>

// Message index of the message table; MSG_NONE (-1) writes nothing.
void print_message(int16_t index);
// The name, then one space.
void print_name(const char* name);
void print_newline();
// Five decimal digits with leading zeros.
void print_count(uint16_t count);

#endif
