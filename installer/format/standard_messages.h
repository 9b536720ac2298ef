// The standard texts of the 35 messages, in index order: what a package
// carries unless its publisher says otherwise. The builder writes them and
// the tests and fuzz targets build their packages from them.
#ifndef VEYRAND_FORMAT_STANDARD_MESSAGES_H
#define VEYRAND_FORMAT_STANDARD_MESSAGES_H

#include "format/records.h"

inline constexpr const char* STANDARD_MESSAGES[MESSAGE_COUNT] = {
    "\r\nVeyrand! Version 1.01 Software Maintenance System",
    " (DOS 16-bit version)",
    "",
    "",
    "",
    "",
    " ",
    "\r\n\r\nInvalid Password ... Aborting Update ...\r\n",
    "\r\nVerifying ",
    "\xF0\xF0\xF0>> Verified!",
    "\xF0\xF0\xF0>> Up To Date!",
    "\xF0\xF0\xF0>> Invalid File!",
    "\r\n\r\nInvalid or Missing Files ... Aborting Update ...\r\n",
    "\r\nCreating Directory ",
    "\r\nDeleting Directory ",
    "\r\nAdding    ",
    "\r\nDeleting  ",
    "|\b",
    "/\b",
    "-\b",
    "\\\b",
    "\r\nUpdating  ",
    "\xF0\xF0\xF0>> Successful!",
    "\xF0\xF0\xF0>> Unable to add new file!",
    "\xF0\xF0\xF0>> Updated file is corrupt!",
    "\r\n\r\n\r\nUpdate Complete!\r\n",
    "\r\nDirectories Added .....",
    "\r\nDirectories Deleted ...",
    "\r\nFiles Added ...........",
    "\r\nFiles Deleted .........",
    "\r\nFiles Updated .........",
    "\r\nFiles Up To Date ......",
    "\r\n\r\nUnable to Update the following files:\r\n",
    "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n",
    "\xF0\xF0\xF0>> File Not Found!!\r\n",
};

#endif
