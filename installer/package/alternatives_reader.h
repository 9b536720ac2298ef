// Reading the alternatives item of an update entry through the entry walk.
#ifndef VEYRAND_PACKAGE_ALTERNATIVES_READER_H
#define VEYRAND_PACKAGE_ALTERNATIVES_READER_H

#include "format/alternatives.h"
#include "package/entry_walk.h"

// Reads the alternatives of the update entry read last, with the stream
// anywhere up to its data_end: moves on to the extra-data item and reads
// its table, so the entry's own stream can no longer be read. An item
// without the tag or whose table runs outside it, or an entry with a kept
// region, gives none; only the rows whose streams lie inside the item
// count. The rest of the item is left to finish_entry.
void read_alternatives(EntryWalk* walk, AlternativeList* list);
// The table of an item that ends at item_end, read from the stream's
// position on, where the item's bytes start, but never past limit (an
// item's own end, or where a copy of its head ends). Adds its rows to
// list, which the caller has cleared.
void read_alternatives_table(AlternativeList* list, uint32_t item_end, uint32_t limit);

#endif
