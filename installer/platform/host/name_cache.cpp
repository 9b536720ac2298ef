// The folded-name cache: per directory, a hash table from the folded name
// to the host's names, so that a lookup costs the same in a directory of
// fifty thousand names as in one of five. Directories are known by device
// and inode, so a path spelled another way, or a current directory that
// changed, finds the right one. A change that another process makes in the
// same clock tick as one of the installer's own goes unseen; the installer
// expects to be alone in the directories it updates.
#include "platform/host/name_cache.h"

#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/dos_names.h"

namespace host {
namespace {

const int32_t NONE = -1;
const uint32_t FIRST_BUCKET_COUNT = 64;
// Enough for the directories that one entry's subdirectory search walks
// through at once; the one unused longest goes when another is needed.
const size_t CACHED_DIRECTORIES = 8;

struct CachedName {
    char* text;                     // from malloc; null: the slot is free
    uint32_t hash;                  // of the folded name
    int32_t next;                   // next in its bucket, or in the free list
};

struct CachedDirectory {
    bool used;
    dev_t device;
    ino_t inode;
    struct timespec modified;       // the directory's times when its names were
    struct timespec changed;        // last known to be these
    uint64_t last_use;
    CachedName* names;              // name_room slots, name_used of them ever taken
    uint32_t name_room;
    uint32_t name_used;
    int32_t free_name;              // a freed slot, or NONE
    int32_t* buckets;               // bucket_count heads, a power of two
    uint32_t bucket_count;
    uint32_t live;                  // names held
};

CachedDirectory directories[CACHED_DIRECTORIES];
uint64_t use_clock;

uint32_t folded_hash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (; *name != 0; name++)
        hash = (hash ^ (uint8_t)fold_dos_char(*name)) * 16777619u;
    return hash;
}

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void drop(CachedDirectory& d)
{
    for (uint32_t i = 0; i < d.name_used; i++)
        free(d.names[i].text);
    free(d.names);
    free(d.buckets);
    memset(&d, 0, sizeof d);
}

void remember_times(CachedDirectory& d, const struct stat& st)
{
    d.modified = st.st_mtim;
    d.changed = st.st_ctim;
}

void link_name(CachedDirectory& d, int32_t slot)
{
    int32_t& head = d.buckets[d.names[slot].hash & (d.bucket_count - 1)];
    d.names[slot].next = head;
    head = slot;
}

// Spreads the names over twice as many buckets once they fill three quarters.
bool make_room_in_buckets(CachedDirectory& d)
{
    if (d.bucket_count != 0 && (d.live + 1) * 4 <= d.bucket_count * 3)
        return true;
    uint32_t count = d.bucket_count == 0 ? FIRST_BUCKET_COUNT : d.bucket_count * 2;
    int32_t* buckets = (int32_t*)malloc(count * sizeof(int32_t));
    if (buckets == nullptr)
        return false;
    for (uint32_t i = 0; i < count; i++)
        buckets[i] = NONE;
    free(d.buckets);
    d.buckets = buckets;
    d.bucket_count = count;
    for (uint32_t i = 0; i < d.name_used; i++)
        if (d.names[i].text != nullptr)
            link_name(d, (int32_t)i);
    return true;
}

int32_t take_slot(CachedDirectory& d)
{
    if (d.free_name != NONE) {
        int32_t slot = d.free_name;
        d.free_name = d.names[slot].next;
        return slot;
    }
    if (d.name_used == d.name_room) {
        uint32_t room = d.name_room == 0 ? 64 : d.name_room * 2;
        void* grown = realloc(d.names, room * sizeof(CachedName));
        if (grown == nullptr)
            return NONE;
        d.names = (CachedName*)grown;
        d.name_room = room;
    }
    d.names[d.name_used].text = nullptr;
    return (int32_t)d.name_used++;
}

// The slot holding exactly name, or NONE.
int32_t slot_of(const CachedDirectory& d, const char* name, uint32_t hash)
{
    for (int32_t s = d.buckets[hash & (d.bucket_count - 1)]; s != NONE; s = d.names[s].next)
        if (d.names[s].hash == hash && strcmp(d.names[s].text, name) == 0)
            return s;
    return NONE;
}

bool add_name(CachedDirectory& d, const char* name)
{
    uint32_t hash = folded_hash(name);
    if (d.bucket_count != 0 && slot_of(d, name, hash) != NONE)
        return true;
    if (!make_room_in_buckets(d))
        return false;
    int32_t slot = take_slot(d);
    if (slot == NONE)
        return false;
    CachedName& n = d.names[slot];
    n.text = strdup(name);
    if (n.text == nullptr) {
        n.next = d.free_name;
        d.free_name = slot;
        return false;
    }
    n.hash = hash;
    link_name(d, slot);
    d.live++;
    return true;
}

void remove_name(CachedDirectory& d, const char* name)
{
    if (d.bucket_count == 0)
        return;
    uint32_t hash = folded_hash(name);
    for (int32_t* link = &d.buckets[hash & (d.bucket_count - 1)]; *link != NONE;
         link = &d.names[*link].next) {
        CachedName& n = d.names[*link];
        if (n.hash == hash && strcmp(n.text, name) == 0) {
            int32_t slot = *link;
            *link = n.next;
            free(n.text);
            n.text = nullptr;
            n.next = d.free_name;
            d.free_name = slot;
            d.live--;
            return;
        }
    }
}

bool read_names(CachedDirectory& d, const char* directory)
{
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return false;
    bool whole = make_room_in_buckets(d);
    while (whole) {
        dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            whole = add_name(d, entry->d_name);
    }
    closedir(dir);
    return whole;
}

CachedDirectory* cached(const struct stat& st)
{
    for (CachedDirectory& d : directories)
        if (d.used && d.device == st.st_dev && d.inode == st.st_ino)
            return &d;
    return nullptr;
}

CachedDirectory& least_recently_used()
{
    CachedDirectory* oldest = &directories[0];
    for (CachedDirectory& d : directories) {
        if (!d.used)
            return d;
        if (d.last_use < oldest->last_use)
            oldest = &d;
    }
    return *oldest;
}

// The names of directory as they stand now, read again when its times
// show a change the host layer did not make; null when they cannot be read.
CachedDirectory* current_names(const char* directory)
{
    struct stat st;
    if (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    CachedDirectory* d = cached(st);
    if (d != nullptr && !(same_time(d->modified, st.st_mtim) && same_time(d->changed, st.st_ctim)))
        drop(*d);
    if (d == nullptr || !d->used) {
        // The times are taken before the names, so a change while they are
        // read shows at the next lookup.
        d = d != nullptr ? d : &least_recently_used();
        drop(*d);
        d->used = true;
        d->device = st.st_dev;
        d->inode = st.st_ino;
        d->free_name = NONE;
        remember_times(*d, st);
        if (!read_names(*d, directory)) {
            drop(*d);
            return nullptr;
        }
    }
    d->last_use = ++use_clock;
    return d;
}

bool copy_found(const char* name, char* found, size_t size)
{
    size_t length = strlen(name);
    if (length >= size)
        return false;
    memcpy(found, name, length + 1);
    return true;
}

// The earliest in byte order of the names that fold to name.
const char* first_folded(const CachedDirectory& d, const char* name)
{
    uint32_t hash = folded_hash(name);
    const char* first = nullptr;
    for (int32_t s = d.buckets[hash & (d.bucket_count - 1)]; s != NONE; s = d.names[s].next) {
        const CachedName& n = d.names[s];
        if (n.hash == hash && same_dos_name(n.text, name) &&
            (first == nullptr || strcmp(n.text, first) < 0))
            first = n.text;
    }
    return first;
}

// Without memory for a cache: the directory listed for this one name.
bool scan_folded(const char* directory, const char* name, char* found, size_t size)
{
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        const char* candidate = entry->d_name;
        if (!same_dos_name(candidate, name) || (any && strcmp(candidate, found) >= 0))
            continue;
        any = copy_found(candidate, found, size);
    }
    closedir(dir);
    return any;
}

// A change of the host layer's own: the names stay valid with it applied.
CachedDirectory* changed_by_us(const char* directory, struct stat* st)
{
    if (stat(directory, st) != 0)
        return nullptr;
    return cached(*st);
}

}  // namespace

bool find_folded(const char* directory, const char* name, char* found, size_t size)
{
    CachedDirectory* d = current_names(directory);
    if (d == nullptr)
        return scan_folded(directory, name, found, size);
    const char* first = first_folded(*d, name);
    return first != nullptr && copy_found(first, found, size);
}

void note_entry_added(const char* directory, const char* name)
{
    struct stat st;
    CachedDirectory* d = changed_by_us(directory, &st);
    if (d == nullptr)
        return;
    if (add_name(*d, name))
        remember_times(*d, st);
    else
        drop(*d);
}

void note_entry_removed(const char* directory, const char* name)
{
    struct stat st;
    CachedDirectory* d = changed_by_us(directory, &st);
    if (d == nullptr)
        return;
    remove_name(*d, name);
    remember_times(*d, st);
}

void forget_directory(const char* directory)
{
    struct stat st;
    if (CachedDirectory* d = changed_by_us(directory, &st))
        drop(*d);
}

}  // namespace host
