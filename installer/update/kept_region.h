// The kept region of an update entry: bytes of the installed file that the
// delta stream does not rebuild. They are copied aside into a temporary
// file of their own before the rebuild and written over the rebuilt file
// afterwards, at the new version's offset.
#ifndef VEYRAND_UPDATE_KEPT_REGION_H
#define VEYRAND_UPDATE_KEPT_REGION_H

#include <stdint.h>

#include "base/text.h"
#include "package/records.h"
#include "platform/dos.h"
#include "update/entry_step.h"
#include "update/source_reader.h"
#include "update/target_writer.h"

const uint16_t PIECE_SIZE = 512;

struct KeptCopy {
    uint8_t piece[PIECE_SIZE];  // one piece of the kept region on its way
};

extern KeptCopy kept_copy;

// Whether the entry has a kept region to carry over.
bool has_kept_region(const EntryRecord& entry);
// Creates the kept copy under the entry's ".KPT" name and copies the installed file's kept region
// into it, leaving both at offset 0. NO_HANDLE, with no copy left behind, when the copy could not
// be created or stored in full.
DosHandle save_kept_region(const EntryStep& step, const SourceReader& installed);
// Writes the kept copy over the output file at kept_new_offset. False when
// it could not be carried over in full.
bool restore_kept_region(const EntryRecord& entry, DosHandle copy, const TargetWriter& output);
// Closes the kept copy and deletes it.
void discard_kept_copy(const EntryStep& step, DosHandle copy);

#endif
