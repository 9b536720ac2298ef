// Directory searches on the host: attributes derived from each entry's mode
// and name, listings in byte order of the names so that they are the same
// on every run, and only regular files and directories shown.
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/dos.h"
#include "platform/emulation/dos_path.h"
#include "platform/emulation/dos_pattern.h"
#include "platform/emulation/dos_search.h"
#include "platform/emulation/name_list.h"
#include "platform/host/fault_plan.h"
#include "platform/host/held_write.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_time.h"

using namespace host;

namespace {

// Searches never run to their end are dropped oldest first beyond this.
const uint32_t SEARCH_LIMIT = 4096;
const uint32_t SEARCH_MAGIC = 0x56524E44;

Search search_slots[SEARCH_LIMIT];
SearchTable searches = search_table_over(search_slots, SEARCH_LIMIT, SEARCH_MAGIC);

bool list_names(const char* directory, NameList* list)
{
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return false;
    bool whole = true;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0 &&
            !add_name(list, entry->d_name)) {
            whole = false;
            break;
        }
    }
    closedir(dir);
    sort_names(list);
    return whole;
}

// Describes the entries of one host directory.
bool describe(void* layer, const char* name, FoundEntry* entry)
{
    const char* directory = (const char*)layer;
    char full[HOST_PATH_SIZE];
    struct stat st;
    if (!join_path(full, sizeof full, directory, name))
        return false;
    Kind kind = kind_of(full, &st);
    if (kind != KIND_FILE && kind != KIND_DIRECTORY)
        return false;
    entry->attribute = kind == KIND_DIRECTORY ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (is_read_only(st))
        entry->attribute |= ATTR_READ_ONLY;
    dos_time_of(st.st_mtime, &entry->time, &entry->date);
    entry->size = kind == KIND_FILE ? (uint32_t)st.st_size : 0;
    return true;
}

// The one entry a pattern without wildcards names.
void offer_named(Search* search, const char* pattern, uint8_t attributes)
{
    HostPath p;
    if (!resolve(pattern, &p) || !p.exists || *name_of(p) == 0)
        return;
    offer_entry(search, name_of(p), attributes, describe, p.directory);
}

// The entries of the pattern's directory that its last component lists.
void offer_directory(Search* search, const char* pattern, uint8_t attributes)
{
    const char* last = last_component(pattern);
    char dos_directory[HOST_PATH_SIZE];
    size_t length = (size_t)(last - pattern);
    if (length >= sizeof dos_directory)
        return;
    memcpy(dos_directory, pattern, length);
    dos_directory[length] = 0;
    HostPath dir;
    struct stat st;
    if (!resolve(length == 0 ? "." : dos_directory, &dir) || !dir.exists ||
        kind_of(dir.full, &st) != KIND_DIRECTORY)
        return;
    NameList list = {nullptr, 0, 0};
    if (list_names(dir.full, &list))
        offer_listing(search, last, attributes, is_root(dir.full), list.names, list.count, describe,
                      dir.full);
    free_names(&list);
}

}  // namespace

bool find_first(const char* pattern, FindArea* area, uint8_t attributes)
{
    write_out_held();
    count_call();
    Search* search = start_search(&searches, area);
    if (has_wildcard(last_component(pattern)))
        offer_directory(search, pattern, attributes);
    else
        offer_named(search, pattern, attributes);
    return deliver_first(&searches, search, area);
}

bool find_next(FindArea* area)
{
    write_out_held();
    count_call();
    return deliver_next(&searches, area);
}
