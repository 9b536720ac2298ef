// The alternative old versions of an update entry, carried in its
// extra-data item: each the checksum and size of another old version and a
// delta stream of its own to the same new version. An installer that does
// not know them passes the item over, and the entry's own stream serves
// the one old version its record names.
#ifndef VEYRAND_FORMAT_ALTERNATIVES_H
#define VEYRAND_FORMAT_ALTERNATIVES_H

#include <stdint.h>

// The item's bytes after extra_length: the tag, a u16 count, count table
// rows, then the rows' streams back to back in row order.
const uint8_t ALTERNATIVES_TAG[4] = {'V', 'A', 'L', 'T'};
const uint16_t ALTERNATIVES_TAG_SIZE = 4;
const uint16_t ALTERNATIVES_HEAD_SIZE = ALTERNATIVES_TAG_SIZE + 2;
// A row: old_checksum u16, old_size u32, stream_length u32.
const uint16_t ALTERNATIVE_ROW_SIZE = 10;
// The old_size of a row for an old version that lacks the file: its stream
// builds the new file from nothing, and its old_checksum is 0. No file the
// installer measures has this size, which is also what a failed seek gives.
const uint32_t ABSENT_OLD_SIZE = 0xFFFFFFFFu;
// The most alternatives the installer takes from one entry; the builder
// makes no more.
const uint8_t ALTERNATIVES_MAX = 8;

struct AlternativeVersion {
    uint16_t old_checksum;  // of the whole file: entries with a kept region have none
    uint32_t old_size;
    uint32_t stream_start;  // content position of its delta stream
    uint32_t stream_end;
};

const int8_t NO_ALTERNATIVE = -1;

struct AlternativeList {
    uint8_t count;  // usable alternatives; 0 when the item holds none
    int8_t chosen;  // the one identification matched, or NO_ALTERNATIVE
    AlternativeVersion version[ALTERNATIVES_MAX];
};

inline void clear_alternatives(AlternativeList* list)
{
    list->count = 0;
    list->chosen = NO_ALTERNATIVE;
}

inline bool is_absent_version(const AlternativeVersion& v) { return v.old_size == ABSENT_OLD_SIZE; }

// An installed file of this checksum and size is this alternative; no file
// is the version that lacks it.
inline bool is_alternative(const AlternativeVersion& v, uint16_t sum, uint32_t size)
{
    return !is_absent_version(v) && v.old_checksum == sum && v.old_size == size;
}

// The row of an old version that lacks the file, or NO_ALTERNATIVE.
int8_t absent_version(const AlternativeList& list);

#endif
