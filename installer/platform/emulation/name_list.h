// A directory's names in byte order, for the platforms whose systems list
// them in an order of their own: so a listing is the same on every run.
// Inline, as each platform's search is its one caller.
#ifndef VEYRAND_PLATFORM_EMULATION_NAME_LIST_H
#define VEYRAND_PLATFORM_EMULATION_NAME_LIST_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The names, each its own block from malloc; all zero when empty.
struct NameList {
    char** names;
    uint32_t count;
    uint32_t room;
};

// Adds a copy of name; false when memory ran out, so that a listing is
// given whole or not at all.
inline bool add_name(NameList* list, const char* name)
{
    if (list->count == list->room) {
        uint32_t room = list->room == 0 ? 64 : list->room * 2;
        void* grown = realloc(list->names, room * sizeof(char*));
        if (grown == nullptr)
            return false;
        list->names = (char**)grown;
        list->room = room;
    }
    size_t length = strlen(name);
    char* copy = (char*)malloc(length + 1);
    if (copy == nullptr)
        return false;
    memcpy(copy, name, length + 1);
    list->names[list->count++] = copy;
    return true;
}

inline int names_by_bytes(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

// Puts the names in byte order.
inline void sort_names(NameList* list)
{
    if (list->count > 1)
        qsort(list->names, list->count, sizeof(char*), names_by_bytes);
}

// Frees every name and the list's own block.
inline void free_names(NameList* list)
{
    for (uint32_t i = 0; i < list->count; i++)
        free(list->names[i]);
    free(list->names);
}

#endif
