// The modes of names the run has emptied, and the files it has made. Both
// are short rings: the core replaces one file at a time, so a name's mode
// is asked for within a few calls of being noted.
#include "platform/host/carried_modes.h"

#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include "base/dos_names.h"

namespace host {
namespace {

// Only the permission bits travel: set-user-ID and its kin stay with the
// owner who set them, and the new file's owner is whoever runs the installer.
const mode_t CARRIED_BITS = 0777;
const size_t LEFT_NAMES = 64;
const size_t MADE_FILES = 16;
const size_t NAME_SIZE = 256;

struct LeftName {
    bool used;
    dev_t device;  // of its directory
    ino_t inode;
    char name[NAME_SIZE];
    mode_t mode;
};

struct MadeFile {
    bool used;
    dev_t device;
    ino_t inode;
};

LeftName left_names[LEFT_NAMES];
uint32_t next_left;
MadeFile made_files[MADE_FILES];
uint32_t next_made;

MadeFile* made(const struct stat& st)
{
    for (MadeFile& f : made_files)
        if (f.used && f.device == st.st_dev && f.inode == st.st_ino)
            return &f;
    return nullptr;
}

// The latest mode noted for name in the directory of status dir.
LeftName* left(const struct stat& dir, const char* name)
{
    for (uint32_t back = 1; back <= LEFT_NAMES; back++) {
        LeftName& l = left_names[(next_left - back) % LEFT_NAMES];
        if (l.used && l.device == dir.st_dev && l.inode == dir.st_ino &&
            same_dos_name(l.name, name))
            return &l;
    }
    return nullptr;
}

}  // namespace

void note_made(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    MadeFile& f = made_files[next_made++ % MADE_FILES];
    f.used = true;
    f.device = st.st_dev;
    f.inode = st.st_ino;
}

void note_leaving(const char* directory, const char* name, const struct stat& st)
{
    struct stat dir;
    if (strlen(name) >= NAME_SIZE || stat(directory, &dir) != 0)
        return;
    LeftName& l = left_names[next_left++ % LEFT_NAMES];
    l.used = true;
    l.device = dir.st_dev;
    l.inode = dir.st_ino;
    strcpy(l.name, name);
    l.mode = (st.st_mode | S_IWUSR) & CARRIED_BITS;
}

void note_gone(const struct stat& st)
{
    if (MadeFile* f = made(st))
        f->used = false;
}

bool emptied_by_run(const char* directory, const char* name)
{
    struct stat dir;
    return stat(directory, &dir) == 0 && left(dir, name) != nullptr;
}

void settle_arrival(const char* directory, const char* name, const char* full,
                    const struct stat& moved)
{
    MadeFile* f = made(moved);
    if (f == nullptr)
        return;
    f->used = false;
    struct stat dir;
    if (stat(directory, &dir) != 0)
        return;
    if (LeftName* l = left(dir, name)) {
        chmod(full, l->mode);
        l->used = false;
    }
}

}  // namespace host
