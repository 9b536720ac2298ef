// The table is read whole before any stream, so that identification knows
// every alternative before the rebuild chooses which stream to read; the
// streams lie behind it in the same order, so the chosen one is reached by
// skipping forward.
#include "package/alternatives_reader.h"

#include "package/block_stream.h"

static uint16_t read_u16()
{
    uint8_t b[2];
    read_bytes(b, 2);
    return (uint16_t)(b[0] | (b[1] << 8));
}

static uint32_t read_u32()
{
    uint8_t b[4];
    read_bytes(b, 4);
    return read_le32(b);
}

static bool has_tag()
{
    uint8_t tag[ALTERNATIVES_TAG_SIZE];
    read_bytes(tag, ALTERNATIVES_TAG_SIZE);
    for (uint16_t k = 0; k < ALTERNATIVES_TAG_SIZE; k++)
        if (tag[k] != ALTERNATIVES_TAG[k])
            return false;
    return true;
}

// Rows are kept while their streams lie inside the item; a stream that
// ends past it was not made for this item. No row is read past limit.
static void read_rows(AlternativeList* list, uint16_t rows, uint32_t streams, uint32_t item_end,
                      uint32_t limit)
{
    uint32_t start = streams;
    for (uint16_t k = 0; k < rows && k < ALTERNATIVES_MAX; k++) {
        if (limit - block_stream.position < ALTERNATIVE_ROW_SIZE)
            return;
        AlternativeVersion& v = list->version[k];
        v.old_checksum = read_u16();
        v.old_size = read_u32();
        uint32_t length = read_u32();
        if (length > item_end - start)
            return;
        v.stream_start = start;
        v.stream_end = start + length;
        start = v.stream_end;
        list->count = (uint8_t)(k + 1);
    }
}

void read_alternatives_table(AlternativeList* list, uint32_t item_end, uint32_t limit)
{
    if (item_end - block_stream.position < ALTERNATIVES_HEAD_SIZE ||
        limit - block_stream.position < ALTERNATIVES_HEAD_SIZE || !has_tag())
        return;
    uint16_t rows = read_u16();
    uint32_t table = (uint32_t)rows * ALTERNATIVE_ROW_SIZE;
    if (table > item_end - block_stream.position)
        return;
    read_rows(list, rows, block_stream.position + table, item_end, limit);
}

void read_alternatives(EntryWalk* walk, AlternativeList* list)
{
    clear_alternatives(list);
    if (!open_extra_item(walk) || walk->entry->kept_length != 0)
        return;
    read_alternatives_table(list, walk->extra_end, walk->extra_end);
}
