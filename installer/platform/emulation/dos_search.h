// Directory searches as DOS keeps them, for the layers that give the DOS
// services on other systems: which entries a search shows, the order of a
// listing, and the bookkeeping that lets each FindArea carry a search of
// its own, so that searches nest.
#pragma once

#include <stdint.h>

#include "platform/dos.h"

// One entry that a search delivers, as it goes into the FindArea.
struct FoundEntry {
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];  // at most 12 characters and a NUL
};

// A search under way: what it found when it started, delivered in order.
struct Search {
    uint32_t id;          // 0: the slot holds no search
    FoundEntry* entries;  // from malloc; room for room entries
    uint32_t count;
    uint32_t room;
    uint32_t next;    // the entry find_next delivers
    bool incomplete;  // an entry found no memory: it delivers none
};

// The searches of one layer. A search that is never run to its end stays
// until its area starts another or the table is full, when the oldest goes.
struct SearchTable {
    uint32_t magic;  // marks the areas whose searches these are
    Search* slots;
    uint32_t slot_count;
    uint32_t live;  // slots that hold a search
    uint32_t next_id;
    uint32_t deepest;  // the most searches under way at once
};

// What a layer knows of one name in a directory. Fills entry's attribute,
// time, date and size; false when the name is no file or directory there.
typedef bool (*DescribeEntry)(void* layer, const char* name, FoundEntry* entry);

// A table over slot_count zeroed slots, for a layer's static storage.
constexpr SearchTable search_table_over(Search* slots, uint32_t slot_count, uint32_t magic)
{
    return SearchTable{magic, slots, slot_count, 0, 1, 0};
}
// Ends every search and frees what they hold.
void clear_search_table(SearchTable* table);

// Ends the search the area carries, if any, and starts an empty one in its
// place; offer the entries, then deliver the first.
Search* start_search(SearchTable* table, FindArea* area);

// Adds name to the search unless the search does not show it: hidden names
// never, directories only when attributes ask for them.
void offer_entry(Search* search, const char* name, uint8_t attributes, DescribeEntry describe,
                 void* layer);

// Adds the entries of a directory that a wildcard pattern lists: "." and
// ".." first unless it is the root, then names (given in byte order) of at
// most 12 characters that match the 8.3 pattern.
void offer_listing(Search* search, const char* pattern, uint8_t attributes, bool is_root,
                   const char* const* names, uint32_t name_count, DescribeEntry describe,
                   void* layer);

// Puts the search's first entry into the area; false, ending the search,
// when it found nothing.
bool deliver_first(SearchTable* table, Search* search, FindArea* area);
// The area's next entry; false, ending the search, when none is left.
bool deliver_next(SearchTable* table, FindArea* area);
