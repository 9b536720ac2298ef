// Finding an update entry's installed file as any old version the entry
// carries: its own, or one of the alternatives in its extra-data item.
#ifndef VEYRAND_UPDATE_OLD_VERSIONS_H
#define VEYRAND_UPDATE_OLD_VERSIONS_H

#include <stdint.h>

#include "format/alternatives.h"
#include "package/entry_walk.h"
#include "package/verify_list_reader.h"
#include "update/leftovers.h"

// Finds the walk's current update entry's installed file as
// locate_installed_file does. Only where that finds neither the old nor
// the new version are the alternatives read into *alternatives and the
// file sought again with them, so the entry's own stream stays readable
// whenever the entry's own old version is there. The entry's own version
// found anywhere comes first; otherwise the first file of an alternative
// in search order, with alternatives->chosen saying which; and where no
// file stands for it, the old version that lacks the file, when the
// entry carries one (judge_missing_file).
FileStatus locate_old_version(EntryWalk* walk, MovedFile moved, AlternativeList* alternatives);
// The same for the listed copy of an update entry that the verification
// list read last, its alternatives taken from the copy's item head; a file
// an interrupted run moved away is left where it lies.
FileStatus locate_listed_version(VerifyList* list, EntryRecord& entry, uint16_t flags,
                                 AlternativeList* alternatives);

// The alternatives of the entry being identified: one list for the run,
// in static storage rather than on the stack, whose deepest chain (the
// subdirectory search at its bound) has no room for it on MS-DOS.
extern AlternativeList entry_alternatives;
// Moves the block stream to the delta stream of the version found and gives
// where its bytes end.
uint32_t enter_delta_stream(const EntryRecord& entry, const AlternativeList& alternatives);

#endif
