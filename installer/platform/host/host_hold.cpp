// The hold of the current directory on the host: an exclusive flock on the
// directory itself. It names no file, so it leaves nothing behind, and the
// kernel drops it with the last descriptor, so a killed run holds nothing.
// Every path to the directory (another spelling, a link) reaches the same
// lock.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/dos.h"

namespace {

int held_directory = -1;

}  // namespace

DirectoryHold hold_directory()
{
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return HOLD_UNAVAILABLE;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held_directory = fd;
        return HOLD_TAKEN;
    }
    // Any other failure (a file system without locks) leaves the run
    // unheld, as it ran before.
    bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? HOLD_BUSY : HOLD_UNAVAILABLE;
}

void release_directory()
{
    if (held_directory >= 0)
        ::close(held_directory);
    held_directory = -1;
}
