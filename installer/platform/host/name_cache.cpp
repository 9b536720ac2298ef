// The folded-name cache: per directory, a hash table from the folded name
// to the host's names, so that a lookup costs the same in a directory of
// fifty thousand names as in one of five. Each cached directory is watched
// with inotify, and the reported creations, deletions and moves are applied
// before every lookup, in the order they happened, so the names are never
// stale; when the reports overflow, every directory is read again. Only a
// directory of many names is cached: a small one is listed for each lookup,
// so that a small update sets no watch and its process ends at once.
// Directories are known by device and inode, so a path spelled another way,
// or a current directory that changed, finds the right one. Without memory
// or a watch, a directory is listed for each lookup, as it would be with no
// cache at all.
#include "platform/host/name_cache.h"

#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/dos_names.h"

namespace host {
namespace {

const int32_t NONE = -1;
const uint32_t FIRST_BUCKET_COUNT = 64;
// Enough for the directories that one entry's subdirectory search walks
// through at once; the one unused longest goes when another is needed.
const size_t CACHED_DIRECTORIES = 8;
// Names a directory must hold for its names to be cached: below that a
// listing for each lookup is cheaper than a watch.
const uint32_t CACHED_FROM_NAMES = 256;

struct CachedName {
    char* text;     // from malloc; null: the slot is free
    uint32_t hash;  // of the folded name
    int32_t next;   // next in its bucket, or in the free list
};

// What inotify reports: a name that came or went; the watch's end.
const uint32_t NAME_CAME = IN_CREATE | IN_MOVED_TO;
const uint32_t NAME_WENT = IN_DELETE | IN_MOVED_FROM;
const uint32_t WATCHED = NAME_CAME | NAME_WENT | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct CachedDirectory {
    bool used;
    dev_t device;
    ino_t inode;
    int watch;  // its inotify watch
    uint64_t last_use;
    CachedName* names;  // name_room slots, name_used of them ever taken
    uint32_t name_room;
    uint32_t name_used;
    int32_t free_name;  // a freed slot, or NONE
    int32_t* buckets;   // bucket_count heads, a power of two
    uint32_t bucket_count;
    uint32_t live;  // names held
};

CachedDirectory directories[CACHED_DIRECTORIES];
uint64_t use_clock;
int watcher = -1;  // the inotify descriptor; -1 before it is made
bool no_watcher;   // inotify could not be had

uint32_t folded_hash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (; *name != 0; name++)
        hash = (hash ^ (uint8_t)fold_dos_char(*name)) * 16777619u;
    return hash;
}

void drop(CachedDirectory& d)
{
    if (d.used && d.watch >= 0)
        inotify_rm_watch(watcher, d.watch);
    for (uint32_t i = 0; i < d.name_used; i++)
        free(d.names[i].text);
    free(d.names);
    free(d.buckets);
    memset(&d, 0, sizeof d);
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

CachedDirectory* watched_by(int watch)
{
    for (CachedDirectory& d : directories)
        if (d.used && d.watch == watch)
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

void drop_all()
{
    for (CachedDirectory& d : directories)
        drop(d);
}

// One report: a name added or removed, or the directory gone, which leaves
// its names unknown.
void apply_event(const struct inotify_event& event)
{
    if (event.mask & IN_Q_OVERFLOW) {
        drop_all();
        return;
    }
    CachedDirectory* d = watched_by(event.wd);
    if (d == nullptr)
        return;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        drop(*d);
    } else if (event.len > 0 && (event.mask & NAME_CAME)) {
        if (!add_name(*d, event.name))
            drop(*d);
    } else if (event.len > 0 && (event.mask & NAME_WENT)) {
        remove_name(*d, event.name);
    }
}

// Applies every change reported since the last lookup.
void catch_up()
{
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        ssize_t n = read(watcher, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= n;) {
            const struct inotify_event* event = (const struct inotify_event*)(buffer + at);
            apply_event(*event);
            at += (ssize_t)(sizeof(struct inotify_event) + event->len);
        }
    }
}

bool have_watcher()
{
    if (watcher < 0 && !no_watcher) {
        watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        no_watcher = watcher < 0;
    }
    return watcher >= 0;
}

// The watch goes on before the names are read, so a change while they are
// read is reported and applied after them.
CachedDirectory* load(const char* directory, const struct stat& st)
{
    CachedDirectory& d = least_recently_used();
    drop(d);
    d.watch = inotify_add_watch(watcher, directory, WATCHED);
    if (d.watch < 0)
        return nullptr;
    d.used = true;
    d.device = st.st_dev;
    d.inode = st.st_ino;
    d.free_name = NONE;
    if (!read_names(d, directory)) {
        drop(d);
        return nullptr;
    }
    return &d;
}

// The names of directory, brought up to date, when they are cached or
// (with load_missing) can be; null otherwise.
CachedDirectory* names_of(const char* directory, bool load_missing)
{
    if (load_missing ? !have_watcher() : watcher < 0)
        return nullptr;
    catch_up();
    struct stat st;
    if (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    CachedDirectory* d = cached(st);
    if (d == nullptr && load_missing)
        d = load(directory, st);
    if (d != nullptr)
        d->last_use = ++use_clock;
    return d;
}

// The names of directory as they stand now; null when they cannot be kept.
CachedDirectory* current_names(const char* directory) { return names_of(directory, true); }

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

// The directory listed for this one name; *listed counts its names.
bool scan_folded(const char* directory, const char* name, char* found, size_t size,
                 uint32_t* listed)
{
    *listed = 0;
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        ++*listed;
        const char* candidate = entry->d_name;
        if (!same_dos_name(candidate, name) || (any && strcmp(candidate, found) >= 0))
            continue;
        any = copy_found(candidate, found, size);
    }
    closedir(dir);
    return any;
}

// The names of a directory already cached, brought up to date; null when
// it is not cached.
CachedDirectory* cached_names(const char* directory) { return names_of(directory, false); }

}  // namespace

bool find_folded(const char* directory, const char* name, char* found, size_t size)
{
    CachedDirectory* d = cached_names(directory);
    if (d != nullptr) {
        const char* first = first_folded(*d, name);
        return first != nullptr && copy_found(first, found, size);
    }
    uint32_t listed;
    bool any = scan_folded(directory, name, found, size, &listed);
    // A directory this large is cached, and watched, for the lookups to
    // come; a smaller one costs less to list again than its watch costs at
    // the process's end (inotify's teardown takes the kernel 13 to 20 ms
    // of wall time once the process has exited).
    if (listed >= CACHED_FROM_NAMES)
        current_names(directory);
    return any;
}

}  // namespace host
