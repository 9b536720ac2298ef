// The copies are read in order and the stream only goes forward: each copy
// starts where the head of the one before ends, whatever of that head was
// read.
#include "package/verify_list_reader.h"

#include "format/entry_rules.h"
#include "package/alternatives_reader.h"
#include "package/block_stream.h"

static bool has_list_tag()
{
    uint8_t tag[VERIFY_LIST_TAG_SIZE];
    read_bytes(tag, VERIFY_LIST_TAG_SIZE);
    for (uint16_t k = 0; k < VERIFY_LIST_TAG_SIZE; k++)
        if (tag[k] != VERIFY_LIST_TAG[k])
            return false;
    return true;
}

static uint32_t read_number(uint16_t size)
{
    uint8_t b[4] = {};
    read_bytes(b, size);
    return read_le32(b);
}

bool open_verify_list(EntryWalk* walk, VerifyList* list)
{
    const EntryRecord& entry = *walk->entry;
    if (entry.type != ENTRY_VERIFY_LIST ||
        entry.data_end - block_stream.position < VERIFY_LIST_HEAD_SIZE || !has_list_tag())
        return false;
    list->entries_left = (uint16_t)read_number(2);
    list->end = entry.data_end;
    list->item_size = 0;
    list->head_end = block_stream.position;
    return true;
}

bool next_listed_entry(VerifyList* list, EntryRecord* entry)
{
    skip_to(list->head_end);
    if (list->entries_left == 0 || block_stream.position > list->end ||
        list->end - block_stream.position < LISTED_ENTRY_SIZE)
        return false;
    list->entries_left--;
    read_bytes(entry, sizeof *entry);
    end_names_in_fields(entry);
    list->item_size = read_number(4);
    uint16_t head = (uint16_t)read_number(2);
    if (head > list->end - block_stream.position)
        return false;
    list->head_end = block_stream.position + head;
    return true;
}

void read_listed_alternatives(VerifyList* list, const EntryRecord& entry, AlternativeList* out)
{
    clear_alternatives(out);
    if (list->item_size == 0 || entry.kept_length != 0)
        return;
    // The item's end as it stands behind its entry: its rows are judged
    // against it, though only its head is copied here.
    uint32_t item_end = block_stream.position + list->item_size;
    if (item_end < block_stream.position)
        item_end = 0xFFFFFFFFu;
    read_alternatives_table(out, item_end, list->head_end);
}
