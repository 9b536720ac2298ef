// The installer takes no options. Whatever is given on its command line
// could be a request for help, which must not be answered by running the
// update, so any argument ends the process before anything is read or
// changed, with one line on standard error saying how to run it.
#ifndef VEYRAND_START_NO_OPTIONS_H
#define VEYRAND_START_NO_OPTIONS_H

#include "platform/dos.h"

const uint8_t RESULT_ARGUMENTS_GIVEN = 2;

// Every stub carries this line, so the builder also tells a stub of ours
// from any other program by it.
const char NO_OPTIONS[] =
    "This installer takes no options: run it with none, in the application's directory.\r\n";

[[noreturn]] inline void refuse_arguments()
{
    write_handle(STDERR_HANDLE, NO_OPTIONS, sizeof NO_OPTIONS - 1);
    exit_process(RESULT_ARGUMENTS_GIVEN);
}

#endif
