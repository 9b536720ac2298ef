#include "platform/host/held_write.h"

#include <string.h>

#include "platform/host/host_io.h"

namespace host {
namespace {

struct HeldWrite {
    bool holding;  // bytes are held (none may be yet), for fd
    int fd;
    dev_t device;  // its file, to know it under another handle
    ino_t inode;
    size_t fill;
    uint8_t bytes[HELD_WRITE_SIZE];
};
// Zero as the process starts, so that it takes no room in the stub's file.
HeldWrite held;

// The file whose held bytes could not all be written, until it is deleted.
struct LostFile {
    bool marked;
    dev_t device;
    ino_t inode;
};
LostFile lost;

bool same_file(const struct stat& st, dev_t device, ino_t inode)
{
    return st.st_dev == device && st.st_ino == inode;
}

}  // namespace

bool write_out_held()
{
    if (!held.holding)
        return true;
    bool stored = write_all(held.fd, held.bytes, held.fill) == held.fill;
    if (!stored)
        lost = {true, held.device, held.inode};
    held.holding = false;
    held.fill = 0;
    return stored;
}

bool write_out_held_for(int fd)
{
    if (!held.holding)
        return true;
    struct stat st;
    if (fd != held.fd && fstat(fd, &st) == 0 && !same_file(st, held.device, held.inode))
        return true;
    return write_out_held();
}

// Begins holding bytes for fd, after giving the system another file's. False
// where fd's are to go straight to the system: once a file has lost bytes,
// and for a handle that is no file's.
static bool start_holding(int fd)
{
    write_out_held();
    struct stat st;
    if (lost.marked || fstat(fd, &st) != 0)
        return false;
    held.holding = true;
    held.fd = fd;
    held.device = st.st_dev;
    held.inode = st.st_ino;
    held.fill = 0;
    return true;
}

size_t write_held(int fd, const uint8_t* bytes, size_t count)
{
    // What is held goes out before bytes that do not fit behind it; where
    // it cannot, these are not written either.
    bool for_fd = held.holding && held.fd == fd;
    if (for_fd && count > HELD_WRITE_SIZE - held.fill) {
        if (!write_out_held())
            return 0;
        for_fd = false;
    }
    if (!for_fd && (count > HELD_WRITE_SIZE || !start_holding(fd))) {
        write_out_held();
        return write_all(fd, bytes, count);
    }
    memcpy(held.bytes + held.fill, bytes, count);
    held.fill += count;
    return count;
}

bool lost_held_bytes(const struct stat& st)
{
    return lost.marked && same_file(st, lost.device, lost.inode);
}

void forget_lost_held_bytes(const struct stat& st)
{
    if (lost_held_bytes(st))
        lost.marked = false;
}

}  // namespace host
