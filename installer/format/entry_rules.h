// The rules of an entry's framing in the content stream: its names end
// inside their fields, and which entries an extra-data item follows, of
// what size. The reader's entry walk holds every entry to them.
#ifndef VEYRAND_FORMAT_ENTRY_RULES_H
#define VEYRAND_FORMAT_ENTRY_RULES_H

#include <stdint.h>

#include "format/records.h"

// A name must end inside its field, since every path operation takes a
// NUL-terminated text.
inline void end_names_in_fields(EntryRecord* entry)
{
    entry->target_name[NAME_SIZE - 1] = 0;
    entry->backup_name[NAME_SIZE - 1] = 0;
    entry->new_name[NAME_SIZE - 1] = 0;
}

// An entry is followed by an extra-data item when the package has them and
// its type carries one.
inline bool carries_extra_item(uint16_t package_flags, uint8_t type)
{
    return (package_flags & PKG_ENTRY_EXTRA) && entry_has_extra_data(type);
}

// The item's bytes after its signed length: none unless it is above 0.
inline uint32_t extra_item_size(int32_t extra_length)
{
    return extra_length > 0 ? (uint32_t)extra_length : 0;
}

#endif
