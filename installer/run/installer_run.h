// The run of the installer: its own file, the package header, the current
// entry, and the pass over the entries.
#ifndef VEYRAND_RUN_INSTALLER_RUN_H
#define VEYRAND_RUN_INSTALLER_RUN_H

#include <stdint.h>

#include "format/records.h"
#include "package/integrity_check.h"
#include "platform/dos.h"

const uint16_t PASSWORD_LINE_SIZE = 82;
const uint8_t PASSWORD_LINE_CAPACITY = 80;

struct InstallerRun {
    DosHandle self_handle;  // the own executable, open until the update pass is over
    // The process start's verdict on its own file, when it gave one.
    bool own_file_checked;
    IntegrityVerdict own_file_verdict;
    // The integrity record held: the package is as its builder wrote it, so
    // its verification list, when it has one, stands for its entries.
    bool package_as_written;
    uint32_t message_offset;  // where the message block's header stands in the own file
    uint32_t content_offset;  // where the content block's header stands; started twice
    uint32_t content_method;  // how the content block is packed (format/packing.h)
    uint32_t content_size;    // decoded length of the content block
    PackageHeader header;     // filled at each start of the content block
    EntryRecord entry;        // the current entry; every entry overwrites it
    // Buffered-input form: capacity, count typed, the characters, CR.
    uint8_t password_line[PASSWORD_LINE_SIZE];
};

extern InstallerRun installer;

// Gives the run and every part beneath it the fresh state of a new
// process, each part through its own reset.
void reset_installer();
uint8_t run_installer();
// The text of a package that cannot be read, and its length.
extern const char UNREADABLE_PACKAGE[];
extern const uint16_t UNREADABLE_PACKAGE_LENGTH;
// Says that the package cannot be read; its status, RESULT_BAD_PACKAGE.
uint8_t refuse_unreadable_package();
void run_update_pass();

#endif
