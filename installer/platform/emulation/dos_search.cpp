// Directory search bookkeeping: the searches under way, each named in the
// reserved bytes of its FindArea by the magic of its table, its slot and
// its id, so that an area whose search has ended, or one never started,
// is never taken for another's.
#include "platform/emulation/dos_search.h"

#include <stdlib.h>
#include <string.h>

#include "platform/emulation/dos_pattern.h"

namespace {

// Three 4-byte numbers fill reserved bytes 0 to 11. They are moved with memcpy because the packed
// area promises no alignment for them.
const size_t MAGIC_AT = 0;
const size_t SLOT_AT = 4;
const size_t ID_AT = 8;
const size_t LONGEST_LISTED_NAME = sizeof(FoundEntry::name) - 1;

void end_search(SearchTable* table, Search* search)
{
    // Zeroing the slot also sets its id to 0, which marks it free, and drops the freed pointer.
    // Call this only for a slot that holds a search, since live is counted down each time.
    free(search->entries);
    memset(search, 0, sizeof *search);
    table->live--;
}

// The search the area carries, or null.
Search* search_of(SearchTable* table, const FindArea* area)
{
    uint32_t magic, slot, id;
    memcpy(&magic, area->reserved + MAGIC_AT, 4);
    memcpy(&slot, area->reserved + SLOT_AT, 4);
    memcpy(&id, area->reserved + ID_AT, 4);
    // The area may hold arbitrary bytes, so the slot number is checked before it indexes the
    // table. Id 0 is refused because it would match a free slot.
    if (magic != table->magic || slot >= table->slot_count || id == 0)
        return nullptr;
    Search* search = &table->slots[slot];
    // A differing id means the slot has since been given to another search.
    return search->id == id ? search : nullptr;
}

void forget_area(SearchTable* table, FindArea* area)
{
    if (Search* search = search_of(table, area))
        end_search(table, search);
    memset(area->reserved, 0, sizeof area->reserved);
}

// A free slot; when every slot holds a search, the oldest one's.
Search* free_slot(SearchTable* table)
{
    Search* oldest = &table->slots[0];
    for (uint32_t i = 0; i < table->slot_count; i++) {
        Search* slot = &table->slots[i];
        if (slot->id == 0)
            return slot;
        // Ids are handed out in rising order until next_id wraps, so the lowest one belongs to the
        // earliest search.
        if (slot->id < oldest->id)
            oldest = slot;
    }
    // The area of the ended search keeps its old id, which no longer matches the slot, so its next
    // deliver_next returns false.
    end_search(table, oldest);
    return oldest;
}

void add_entry(Search* search, const FoundEntry& entry)
{
    if (search->incomplete)
        return;
    if (search->count == search->room) {
        // Room grows 16, 32, 64 and so on. The result of realloc is held apart because on failure
        // the old array still belongs to the search, and end_search must free it.
        uint32_t room = search->room == 0 ? 16 : search->room * 2;
        void* grown = realloc(search->entries, room * sizeof(FoundEntry));
        if (grown == nullptr) {
            search->incomplete = true;
            return;
        }
        search->entries = (FoundEntry*)grown;
        search->room = room;
    }
    search->entries[search->count++] = entry;
}

void fill_area(FindArea* area, const FoundEntry& entry)
{
    area->attribute = entry.attribute;
    area->time = entry.time;
    area->date = entry.date;
    area->size = entry.size;
    memcpy(area->name, entry.name, sizeof area->name);
}

bool deliver(SearchTable* table, Search* search, FindArea* area)
{
    if (search->next >= search->count) {
        // Running out frees the entries and the slot and clears the area, so a further
        // deliver_next on it finds no search and returns false again.
        forget_area(table, area);
        return false;
    }
    fill_area(area, search->entries[search->next++]);
    return true;
}

}  // namespace

void clear_search_table(SearchTable* table)
{
    for (uint32_t i = 0; i < table->slot_count; i++)
        if (table->slots[i].id != 0)
            end_search(table, &table->slots[i]);
    table->deepest = 0;
}

Search* start_search(SearchTable* table, FindArea* area)
{
    // Done before a slot is sought: an area that is used again gives back its own slot first, so a
    // full table need not end another search for it.
    forget_area(table, area);
    Search* search = free_slot(table);
    search->id = table->next_id++;
    if (table->next_id == 0)
        table->next_id = 1;  // 0 marks a free slot
    table->live++;
    if (table->live > table->deepest)
        table->deepest = table->live;
    return search;
}

void offer_entry(Search* search, const char* name, uint8_t attributes, DescribeEntry describe,
                 void* layer)
{
    bool hidden = name[0] == '.' && !is_dot_entry(name);
    if (hidden)
        return;
    FoundEntry entry;
    // The zeroed name supplies the NUL that strncpy leaves out when it copies the full 12
    // characters.
    memset(&entry, 0, sizeof entry);
    if (!describe(layer, name, &entry))
        return;
    if ((entry.attribute & ATTR_DIRECTORY) && !(attributes & ATTR_DIRECTORY))
        return;
    // An exact search finds a name of any length; the area holds 12 characters of it.
    strncpy(entry.name, name, LONGEST_LISTED_NAME);
    add_entry(search, entry);
}

void offer_listing(Search* search, const char* pattern, uint8_t attributes, bool is_root,
                   const char* const* names, uint32_t name_count, DescribeEntry describe,
                   void* layer)
{
    if (!is_root) {
        if (matches_dos_pattern(pattern, "."))
            offer_entry(search, ".", attributes, describe, layer);
        if (matches_dos_pattern(pattern, ".."))
            offer_entry(search, "..", attributes, describe, layer);
    }
    for (uint32_t i = 0; i < name_count; i++)
        if (strlen(names[i]) <= LONGEST_LISTED_NAME && matches_dos_pattern(pattern, names[i]))
            offer_entry(search, names[i], attributes, describe, layer);
}

bool deliver_first(SearchTable* table, Search* search, FindArea* area)
{
    // The area is stamped before delivery because deliver ends an empty search through the area;
    // without the stamp, forget_area would not find the search and its slot would stay taken.
    uint32_t slot = (uint32_t)(search - table->slots);
    memcpy(area->reserved + MAGIC_AT, &table->magic, 4);
    memcpy(area->reserved + SLOT_AT, &slot, 4);
    memcpy(area->reserved + ID_AT, &search->id, 4);
    // A count of 0 makes deliver end the search and report nothing found, so the caller never sees
    // part of a listing as if it were whole.
    if (search->incomplete)
        search->count = 0;
    return deliver(table, search, area);
}

bool deliver_next(SearchTable* table, FindArea* area)
{
    Search* search = search_of(table, area);
    return search != nullptr && deliver(table, search, area);
}
