/*
 * Steps through the entry records in the block stream's content, sharing the stream's one
 * forward-only position with whoever reads an entry's data. After start_entry_walk, next_entry
 * loads a record into the caller's EntryRecord, overwriting the previous one, and finish_entry
 * moves past the data and any extra item. finish_entry has to come before the following
 * next_entry, which reads a record from wherever the stream stands.
 */
#include "package/entry_walk.h"

#include "format/entry_rules.h"
#include "package/block_stream.h"

void start_entry_walk(EntryWalk* walk, const PackageHeader* header, EntryRecord* entry,
                      WalkMode mode)
{
    walk->entry = entry;
    walk->flags = header->flags;
    walk->entries_left = header->entry_count;
    walk->mode = mode;
    walk->broken = WALK_WHOLE;
    walk->record_position = block_stream.position;
    walk->data_start = block_stream.position;
    walk->extra_read = false;
    walk->extra_length = 0;
    walk->extra_end = 0;
}

// A checking walk stops at the first framing that does not fit; a trusting
// one goes on over zeros.
static bool refuse(EntryWalk* walk, WalkBreak why)
{
    if (walk->mode == WALK_CHECKING) {
        walk->broken = why;
        // With the count at 0 a later next_entry returns false at once, so a refused walk stays
        // stopped.
        walk->entries_left = 0;
        return true;
    }
    return false;
}

bool next_entry(EntryWalk* walk)
{
    if (walk->entries_left == 0)
        return false;
    walk->entries_left--;
    EntryRecord& entry = *walk->entry;
    walk->record_position = block_stream.position;
    if (!content_holds(sizeof entry) && refuse(walk, WALK_RECORD_CUT))
        return false;
    read_bytes(&entry, sizeof entry);
    end_names_in_fields(&entry);
    walk->data_start = block_stream.position;
    // data_end is a position in the decoded content, not a length; equal to data_start it means an
    // entry without data.
    bool data_end_inside = entry.data_end >= walk->data_start &&
                           entry.data_end <= block_stream.content_size;
    if (!data_end_inside && refuse(walk, WALK_DATA_END_OUTSIDE))
        return false;
    walk->extra_read = false;
    walk->extra_length = 0;
    walk->extra_end = 0;
    return true;
}

static int32_t read_extra_length()
{
    uint8_t bytes[EXTRA_LENGTH_SIZE];
    read_bytes(bytes, EXTRA_LENGTH_SIZE);
    return (int32_t)read_le32(bytes);
}

bool open_extra_item(EntryWalk* walk)
{
    const EntryRecord& entry = *walk->entry;
    // The length may be read only once per entry: the stream is already past it when finish_entry
    // calls again after the caller.
    if (walk->extra_read)
        return true;
    // Drops whatever data the caller left unread; a data_end already passed moves nothing.
    skip_to(entry.data_end);
    if (!carries_extra_item(walk->flags, entry.type))
        return false;
    if (!content_holds(EXTRA_LENGTH_SIZE) && refuse(walk, WALK_EXTRA_CUT))
        return false;
    walk->extra_read = true;
    walk->extra_length = read_extra_length();
    uint32_t length = extra_item_size(walk->extra_length);
    walk->extra_end = block_stream.position + length;
    // Past the 32-bit end the item would run beyond any content.
    if (walk->extra_end < block_stream.position)
        walk->extra_end = 0xFFFFFFFFu;
    if (!content_holds(length) && refuse(walk, WALK_EXTRA_CUT))
        return false;
    return true;
}

void finish_entry(EntryWalk* walk)
{
    // Without an extra item the call has still skipped to data_end, where the next record begins.
    if (open_extra_item(walk))
        skip_to(walk->extra_end);
}
