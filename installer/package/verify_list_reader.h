// Reading the verification list at the front of the content stream: the
// listed copies of the update entries, one after the other, each with the
// head of its extra-data item.
#ifndef VEYRAND_PACKAGE_VERIFY_LIST_READER_H
#define VEYRAND_PACKAGE_VERIFY_LIST_READER_H

#include <stdint.h>

#include "format/alternatives.h"
#include "format/verify_list.h"
#include "package/entry_walk.h"

struct VerifyList {
    uint16_t entries_left;  // listed copies not yet read
    uint32_t end;           // content position where the list's entry data end
    uint32_t item_size;     // of the copy read last: its item's size
    uint32_t head_end;      // content position where that copy's item head ends
};

// With the walk at its first entry just read: true when that entry is a
// verification list whose tag and count lie inside its data, the stream
// then standing at the first listed copy.
bool open_verify_list(EntryWalk* walk, VerifyList* list);
// Reads the next listed copy's record into *entry, its names made to end
// inside their fields, with the stream left at the copy's item head. False
// once every copy has been read, or when the next one would run past the
// list's data.
bool next_listed_entry(VerifyList* list, EntryRecord* entry);
// The alternatives of the copy read last, from its item head, by the rules
// of read_alternatives.
void read_listed_alternatives(VerifyList* list, const EntryRecord& entry, AlternativeList* out);

#endif
