// The DOS file and directory services on the host. The read-only attribute
// is enforced here for every user (root included), a created name reuses an
// existing entry of any letter case, and a file that replaces another keeps
// the permission bits of the one it replaces.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/emulation/dos_path.h"
#include "platform/host/carried_modes.h"
#include "platform/host/fault_plan.h"
#include "platform/host/held_write.h"
#include "platform/host/host_console.h"
#include "platform/host/host_io.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_time.h"

using namespace host;

namespace {

// DOS handles are 16-bit and positive; a descriptor beyond them is closed.
DosHandle as_handle(int fd)
{
    if (fd > 0x7FFF) {
        ::close(fd);
        return NO_HANDLE;
    }
    return fd < 0 ? NO_HANDLE : (DosHandle)fd;
}

// A file the layer has just made: its mode is the umask's default until a
// rename gives it the one of the file it replaces.
DosHandle made_file(int fd)
{
    if (fd < 0)
        return NO_HANDLE;
    note_made(fd);
    return as_handle(fd);
}

uint32_t unique_seed;
bool seeded;

// A name for create_unique_file: 8 upper-case hexadecimal digits, from a
// sequence that differs between runs so that two installers running side
// by side rarely try the same name.
void next_unique_name(char name[9])
{
    if (!seeded) {
        unique_seed = (uint32_t)getpid() * 2654435761u ^ (uint32_t)time(nullptr);
        seeded = true;
    }
    unique_seed = unique_seed * 1103515245u + 12345u;
    const char DIGITS[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; i++)
        name[i] = DIGITS[(unique_seed >> (28 - 4 * i)) & 0x0F];
    name[8] = 0;
}

// The entry a rename's destination names. A name whose entry the run has
// moved away or deleted is free for the file that is to take its place,
// even where the directory holds the same name in another letter case as
// well (README.md beside a readme.md of the user's): otherwise moving a file
// from under its name would leave that name to the other entry, and neither
// the new file nor the one moved away could take it again.
bool resolve_destination(const char* dos_path, HostPath* to)
{
    if (!resolve(dos_path, to))
        return false;
    const char* spelled = last_component(dos_path);
    if (!to->exists || strcmp(name_of(*to), spelled) == 0 ||
        !emptied_by_run(to->directory, spelled))
        return true;
    struct stat st;
    to->exists = false;
    if (!join_path(to->full, sizeof to->full, to->directory, spelled))
        return false;
    to->name_at = strlen(to->full) - strlen(spelled);
    to->exists = lstat(to->full, &st) == 0;
    return true;
}

}  // namespace

DosHandle open_file(const char* path, uint8_t mode)
{
    write_out_held();
    if (fault(FAULT_OPEN))
        return NO_HANDLE;
    HostPath p;
    bool write = mode == OPEN_READ_WRITE;
    if (!file_to_open(path, write, &p))
        return NO_HANDLE;
    return as_handle(::open(p.full, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC));
}

DosHandle create_file(const char* path)
{
    write_out_held();
    if (fault(FAULT_CREATE))
        return NO_HANDLE;
    HostPath p;
    if (!resolve(path, &p) || *name_of(p) == 0)
        return NO_HANDLE;
    struct stat st;
    Kind kind = kind_of(p.full, &st);
    if (kind == KIND_DIRECTORY || kind == KIND_OTHER || (kind == KIND_FILE && is_read_only(st)))
        return NO_HANDLE;
    int fd = ::open(p.full, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // An emptied file keeps its own mode.
    return p.exists ? as_handle(fd) : made_file(fd);
}

DosHandle create_unique_file(char* temp_path)
{
    write_out_held();
    if (fault(FAULT_CREATE_UNIQUE))
        return NO_HANDLE;
    size_t prefix = strlen(temp_path);
    if (prefix + 9 > TEMP_PATH_SIZE)
        return NO_HANDLE;
    HostPath dir;
    struct stat st;
    if (!resolve(prefix == 0 ? "." : temp_path, &dir) || kind_of(dir.full, &st) != KIND_DIRECTORY)
        return NO_HANDLE;
    for (int attempt = 0; attempt < 1000; attempt++) {
        char name[9], taken[HOST_PATH_SIZE], full[HOST_PATH_SIZE];
        next_unique_name(name);
        if (find_entry(dir.full, name, taken, sizeof taken))
            continue;  // taken, in some letter case
        if (!join_path(full, sizeof full, dir.full, name))
            return NO_HANDLE;
        int fd = ::open(full, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return NO_HANDLE;
        memcpy(temp_path + prefix, name, 9);
        return made_file(fd);
    }
    return NO_HANDLE;
}

uint16_t read_handle(DosHandle handle, void* buffer, uint16_t count)
{
    if (!write_out_held_for(handle) || fault(FAULT_READ))
        return 0;
    return (uint16_t)read_all(handle, (uint8_t*)buffer, count);
}

uint16_t write_handle(DosHandle handle, const void* buffer, uint16_t count)
{
    const uint8_t* bytes = (const uint8_t*)buffer;
    if (handle <= STDERR_HANDLE)
        count_call();
    if (handle == STDOUT_HANDLE || handle == STDERR_HANDLE)
        return write_console(handle, bytes, count);
    if (handle > STDERR_HANDLE && fault(FAULT_WRITE)) {
        // The bytes of the writes before stand on the file, as they did
        // before the host layer held any.
        write_out_held();
        if (write_fault_kind() == WRITE_FAULT_ERROR)
            return 0;
        return (uint16_t)write_all(handle, bytes, count / 2);
    }
    return (uint16_t)write_held(handle, bytes, count);
}

uint32_t seek_handle(DosHandle handle, uint32_t offset, uint8_t origin)
{
    if (!write_out_held_for(handle) || fault(FAULT_SEEK))
        return 0xFFFFFFFFu;
    off_t result = origin == SEEK_FROM_END ? lseek(handle, (off_t)(int32_t)offset, SEEK_END)
                                           : lseek(handle, (off_t)offset, SEEK_SET);
    return result < 0 ? 0xFFFFFFFFu : (uint32_t)result;
}

void close_handle(DosHandle handle)
{
    // A close reports nothing: bytes it cannot write mark the file.
    write_out_held();
    if (fault(FAULT_CLOSE) || handle < 0)
        return;
    ::close(handle);
}

bool delete_file(const char* path)
{
    write_out_held();
    if (fault(FAULT_DELETE))
        return false;
    HostPath p;
    struct stat st;
    if (!resolve(path, &p) || !p.exists || kind_of(p.full, &st) != KIND_FILE)
        return false;
    struct stat link;
    if (lstat(p.full, &link) == 0 && !S_ISLNK(link.st_mode) && !(link.st_mode & S_IWUSR))
        chmod(p.full, link.st_mode | S_IWUSR);
    if (unlink(p.full) != 0)
        return false;
    forget_lost_held_bytes(st);
    note_leaving(p.directory, name_of(p), st);
    note_gone(st);
    return true;
}

bool rename_file(const char* old_path, const char* new_path)
{
    write_out_held();
    if (fault(FAULT_RENAME))
        return false;
    HostPath from, to;
    if (!resolve(old_path, &from) || !from.exists || *name_of(from) == 0 ||
        !resolve_destination(new_path, &to) || to.exists || *name_of(to) == 0)
        return false;
    struct stat st;
    Kind kind = kind_of(from.full, &st);
    // A file that lost bytes is never put in place.
    if ((kind != KIND_FILE && kind != KIND_DIRECTORY) || lost_held_bytes(st))
        return false;
    if (::rename(from.full, to.full) != 0)
        return false;
    if (kind == KIND_FILE) {
        note_leaving(from.directory, name_of(from), st);
        settle_arrival(to.directory, name_of(to), to.full, st);
    }
    return true;
}

bool make_directory(const char* path)
{
    write_out_held();
    if (fault(FAULT_MKDIR))
        return false;
    HostPath p;
    if (!resolve(path, &p) || p.exists || *name_of(p) == 0)
        return false;
    return mkdir(p.full, 0777) == 0;
}

bool remove_directory(const char* path)
{
    write_out_held();
    if (fault(FAULT_RMDIR))
        return false;
    HostPath p;
    struct stat st;
    if (!resolve(path, &p) || !p.exists || *name_of(p) == 0 ||
        kind_of(p.full, &st) != KIND_DIRECTORY)
        return false;
    return rmdir(p.full) == 0;
}

bool set_file_time(DosHandle handle, uint16_t time_value, uint16_t date_value)
{
    // After the bytes held, which would otherwise change the time again.
    if (!write_out_held_for(handle) || fault(FAULT_SET_TIME))
        return false;
    time_t when;
    if (!host_time_of(time_value, date_value, &when))
        return false;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    return futimens(handle, times) == 0;
}
