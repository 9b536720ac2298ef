// Directory searches on Windows: attributes from each entry's own, names in
// UTF-8 as the package spells them, listings in byte order of the names so
// that they are the same on every run. Entries that Windows hides are
// hidden from DOS too, and a name that is no UTF-8 is never listed, since
// no DOS name could reach it.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "platform/dos.h"
#include "platform/emulation/dos_path.h"
#include "platform/emulation/dos_pattern.h"
#include "platform/emulation/dos_search.h"
#include "platform/emulation/name_list.h"
#include "platform/windows/windows_paths.h"
#include "platform/windows/windows_time.h"

using namespace win;

namespace {

// Searches never run to their end are dropped oldest first beyond this.
const uint32_t SEARCH_LIMIT = 4096;
const uint32_t SEARCH_MAGIC = 0x5652574E;

Search search_slots[SEARCH_LIMIT];
SearchTable searches = search_table_over(search_slots, SEARCH_LIMIT, SEARCH_MAGIC);

bool is_wide_dot_entry(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

bool list_names(const WidePath& directory, NameList* list)
{
    WidePath pattern = directory;
    const wchar_t* all = directory.text[directory.length - 1] == L'\\' ? L"*" : L"\\*";
    size_t all_length = wcslen(all);
    if (pattern.length + all_length >= WIDE_PATH_SIZE)
        return false;
    memcpy(pattern.text + pattern.length, all, (all_length + 1) * sizeof(wchar_t));
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern.text, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool whole = true;
    do {
        char name[MAX_PATH * 3 + 1];
        if (is_wide_dot_entry(entry.cFileName) || !narrow(entry.cFileName, name, sizeof name))
            continue;
        if (!add_name(list, name)) {
            whole = false;
            break;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    sort_names(list);
    return whole;
}

bool describe_path(const WidePath& full, FoundEntry* entry);

// Describes the entries of one directory; the layer is its WidePath.
bool describe(void* layer, const char* name, FoundEntry* entry)
{
    WidePath full = *(const WidePath*)layer;
    // The long form passes dot steps to the file system as names, so they
    // are taken here: "." is the directory itself, ".." its parent.
    if (is_dot_entry(name)) {
        if (name[1] == '.')
            while (full.length > full.root && full.text[--full.length] != L'\\')
                ;
        full.text[full.length] = 0;
        return describe_path(full, entry);
    }
    if (full.text[full.length - 1] != L'\\') {
        if (full.length + 1 >= WIDE_PATH_SIZE)
            return false;
        full.text[full.length++] = L'\\';
    }
    size_t length;
    if (!widen(name, strlen(name), full.text + full.length, WIDE_PATH_SIZE - full.length, &length))
        return false;
    return describe_path(full, entry);
}

bool describe_path(const WidePath& full, FoundEntry* entry)
{
    EntryFacts facts;
    Kind kind = look_up(full.text, &facts);
    if (kind == KIND_MISSING ||
        (facts.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        return false;
    entry->attribute = kind == KIND_DIRECTORY ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (kind == KIND_FILE && (facts.attributes & FILE_ATTRIBUTE_READONLY))
        entry->attribute |= ATTR_READ_ONLY;
    dos_time_of(facts.written, &entry->time, &entry->date);
    entry->size = kind == KIND_FILE ? (uint32_t)facts.size : 0;
    return true;
}

// The directory a path names and the last name in it, split for describe.
struct Named {
    WidePath directory;
    char name[WIDE_PATH_SIZE];
};

Named named;

// The one entry a pattern without wildcards names.
void offer_named(Search* search, const char* pattern, uint8_t attributes)
{
    WidePath p;
    WIN32_FIND_DATAW found;
    if (!resolve(pattern, &p) || has_no_name(p))
        return;
    // The name as the directory spells it.
    HANDLE h = FindFirstFileW(p.text, &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    FindClose(h);
    if (!narrow(found.cFileName, named.name, sizeof named.name))
        return;
    named.directory = p;
    named.directory.length = p.name_at;
    named.directory.text[p.name_at] = 0;
    offer_entry(search, named.name, attributes, describe, &named.directory);
}

WidePath listed;

// The entries of the pattern's directory that its last component lists.
void offer_directory(Search* search, const char* pattern, uint8_t attributes)
{
    const char* last = last_component(pattern);
    char dos_directory[WIDE_PATH_SIZE];
    size_t length = (size_t)(last - pattern);
    if (length >= sizeof dos_directory)
        return;
    memcpy(dos_directory, pattern, length);
    dos_directory[length] = 0;
    EntryFacts facts;
    if (!resolve(length == 0 ? "." : dos_directory, &listed) ||
        look_up(listed.text, &facts) != KIND_DIRECTORY)
        return;
    NameList list = {nullptr, 0, 0};
    if (list_names(listed, &list))
        offer_listing(search, last, attributes, is_volume_root(listed), list.names, list.count,
                      describe, &listed);
    free_names(&list);
}

}  // namespace

bool find_first(const char* pattern, FindArea* area, uint8_t attributes)
{
    Search* search = start_search(&searches, area);
    if (has_wildcard(last_component(pattern)))
        offer_directory(search, pattern, attributes);
    else
        offer_named(search, pattern, attributes);
    return deliver_first(&searches, search, area);
}

bool find_next(FindArea* area) { return deliver_next(&searches, area); }
