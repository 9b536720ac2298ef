// The one walk over the entries of a content stream: each record read in
// turn, then the entry's data passed over up to its data_end and its
// extra-data item after that. The update pass, the verification pass, the
// consistency check and the builder's listing all walk through it, so each
// of them meets every record at the same place.
#ifndef VEYRAND_PACKAGE_ENTRY_WALK_H
#define VEYRAND_PACKAGE_ENTRY_WALK_H

#include <stdint.h>

#include "format/records.h"

enum WalkMode : uint8_t {
    // The stream was found whole before: past the content's end it reads
    // as zeros, and an entry of type 0 is passed over like any other.
    WALK_TRUSTING = 0,
    // Nothing is known of the stream: the walk stops at the first framing
    // that does not fit the content.
    WALK_CHECKING = 1,
};

// Where a checking walk found the stream not whole.
enum WalkBreak : uint8_t {
    WALK_WHOLE = 0,
    WALK_RECORD_CUT = 1,        // a record runs past the content's end
    WALK_DATA_END_OUTSIDE = 2,  // data_end lies before its record's end or beyond the content
    WALK_EXTRA_CUT = 3,         // an extra-data item runs past the content's end
};

struct EntryWalk {
    EntryRecord* entry;     // the caller's record; every entry overwrites it
    uint16_t flags;         // the package's flags, of which PKG_ENTRY_EXTRA counts here
    uint16_t entries_left;  // records not yet read
    WalkMode mode;
    WalkBreak broken;          // WALK_WHOLE unless a checking walk stopped
    uint32_t record_position;  // content position of the record read last
    uint32_t data_start;       // content position just after that record
    bool extra_read;           // finish_entry read an extra-data item
    int32_t extra_length;      // its signed length; 0 when none was read
    uint32_t extra_end;        // content position where that item ends
};

// Begins a walk over the entry_count entries that follow header in the
// started content block, each record read into *entry.
void start_entry_walk(EntryWalk* walk, const PackageHeader* header, EntryRecord* entry,
                      WalkMode mode);
// Reads the next record, its names made to end inside their fields, with
// the stream left at the entry's data. False once entry_count records have
// been read, or when a checking walk finds the record or its data_end
// outside the content (broken says which).
bool next_entry(EntryWalk* walk);
// Moves on to the extra-data item of the entry read last and reads its
// length, leaving the stream at the item's bytes, which the caller may read
// up to extra_end. False when the entry has no item, or a checking walk
// finds it cut. finish_entry passes over what the caller left.
bool open_extra_item(EntryWalk* walk);
// Passes over the rest of the entry read last: its data up to data_end, then
// its extra-data item when the package has them and the type carries one.
// A checking walk that finds the item running past the content's end stops
// there: the next next_entry gives false.
void finish_entry(EntryWalk* walk);

#endif
