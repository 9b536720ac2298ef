// The verification list: the builder's copy, in front of the entries, of
// all that the verification pass reads of them, so that the pass reads the
// list and stops there rather than decoding every entry's data to reach
// the record behind it. A new file's bytes are then decoded once, by the
// update pass that writes them.
//
// The list is the data of the content stream's first entry, of a type that
// every installer passes over with its data: an installer that does not
// know the list runs the package as it always has, and one that finds no
// list walks the entries.
//
// Its bytes: the tag, a u16 count, then for each update entry in entry
// order its listed copy: the entry's record as it stands (data_end 0: the
// list says nothing of where the data lie), the u32 size of the entry's
// extra-data item after its length (0 when it has none), a u16 h, and the
// item's first h bytes, h being the smaller of that size and
// VERIFY_ITEM_HEAD_MAX: every byte of the item that the pass may read.
#ifndef VEYRAND_FORMAT_VERIFY_LIST_H
#define VEYRAND_FORMAT_VERIFY_LIST_H

#include <stdint.h>

#include "format/alternatives.h"
#include "format/records.h"

const uint8_t ENTRY_VERIFY_LIST = 0x80;
const uint8_t VERIFY_LIST_TAG[4] = {'V', 'L', 'S', 'T'};
const uint16_t VERIFY_LIST_TAG_SIZE = 4;
const uint16_t VERIFY_LIST_HEAD_SIZE = VERIFY_LIST_TAG_SIZE + 2;
// The item's table: its head and the rows an installer takes.
const uint16_t VERIFY_ITEM_HEAD_MAX = ALTERNATIVES_HEAD_SIZE +
                                      ALTERNATIVES_MAX * ALTERNATIVE_ROW_SIZE;
// A listed copy before the item's bytes.
const uint16_t LISTED_ENTRY_SIZE = sizeof(EntryRecord) + 4 + 2;

#endif
