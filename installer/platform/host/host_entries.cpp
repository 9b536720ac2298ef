// A POSIX directory's entries as DOS names find them: the exact name, else
// the cached case-folded one; and the one root, "/".
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/host/host_paths.h"
#include "platform/host/name_cache.h"

namespace host {

bool find_entry(const char* directory, const char* name, char* found, size_t size)
{
    char exact[HOST_PATH_SIZE];
    struct stat st;
    size_t length = strlen(name);
    if (join_path(exact, sizeof exact, directory, name) && lstat(exact, &st) == 0) {
        if (length >= size)
            return false;
        memcpy(found, name, length + 1);
        return true;
    }
    return find_folded(directory, name, found, size);
}

bool is_root(const char* directory)
{
    char real[PATH_MAX];
    return realpath(directory, real) != nullptr && strcmp(real, "/") == 0;
}

}  // namespace host
