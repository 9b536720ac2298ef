#include "run/package_check.h"

#include "package/block_stream.h"
#include "run/installer_run.h"

// True when length more content bytes follow the stream's position, which
// never passes the content's end.
static bool content_holds(uint32_t length)
{
    const BlockStream& s = block_stream;
    return length <= s.content_size - s.position;
}

// One entry: its record, its data up to data_end, and its extra-data item.
static bool check_entry()
{
    EntryRecord& entry = installer.entry;
    if (!content_holds(sizeof entry))
        return false;
    read_bytes(&entry, sizeof entry);
    uint32_t record_end = block_stream.position;
    if (entry.data_end < record_end || entry.data_end > block_stream.content_size)
        return false;
    skip_to(entry.data_end);
    if (!(installer.header.flags & PKG_ENTRY_EXTRA) || !entry_has_extra_data(entry.type))
        return true;
    if (!content_holds(EXTRA_LENGTH_SIZE))
        return false;
    int32_t length = read_extra_length();
    if (length <= 0)
        return true;
    if (!content_holds((uint32_t)length))
        return false;
    skip_to(block_stream.position + (uint32_t)length);
    return true;
}

bool check_content_stream()
{
    InstallerRun& run = installer;
    start_block_at(run.self_handle, run.content_offset);
    if (!content_holds(sizeof run.header))
        return false;
    read_bytes(&run.header, sizeof run.header);
    for (uint16_t i = 0; i < run.header.entry_count; i++) {
        if (!check_entry())
            return false;
    }
    return !block_stream.failed;
}
