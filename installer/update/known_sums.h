// The checksums of the file identified last, kept until the installer
// next changes a file, so that a file the verification pass identified is
// not read through again when the update pass identifies it before any
// change. Kept on MS-DOS alone: no other program runs beside the
// installer there, so nothing but the installer's own changes (each of
// which forgets them) can make the file's bytes differ; on a host, another
// process could change it between the two passes.
#ifndef VEYRAND_UPDATE_KNOWN_SUMS_H
#define VEYRAND_UPDATE_KNOWN_SUMS_H

#include <stdint.h>

#include "format/records.h"

#ifdef VEYRAND_MSDOS
const bool KEEP_KNOWN_SUMS = true;
#else
const bool KEEP_KNOWN_SUMS = false;
#endif

struct KnownSums {
    bool held;
    char path[SEARCH_PATH_SIZE];  // as identification was given it
    uint32_t size;
    // The entry's kept region, which both checksums leave out.
    uint32_t kept_old_offset;
    uint32_t kept_new_offset;
    uint32_t kept_length;
    uint16_t sum_old;
    uint16_t sum_new;
};

extern KnownSums known_sums;

// True, with both checksums, when the file at path of that size was the
// last identified, for a kept region the same as entry's, and nothing has
// changed since.
bool recall_sums(const char* path, uint32_t size, const EntryRecord& entry, uint16_t* sum_old,
                 uint16_t* sum_new);
// Keeps the checksums of a file read through whole.
void keep_sums(const char* path, uint32_t size, const EntryRecord& entry, uint16_t sum_old,
               uint16_t sum_new);
// Called before every change the installer makes to a file or a name.
inline void forget_sums() { known_sums.held = false; }

#endif
