// Whole transfers over a host file descriptor, which may move fewer bytes
// than asked at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

namespace host {

// The number of bytes written before the first failure.
inline size_t write_all(int fd, const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, bytes + done, count - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return done;
}

// The number of bytes read before the end of the file or a failure.
inline size_t read_all(int fd, uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, bytes + done, count - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return done;
}

}  // namespace host
