// DOS paths resolved against the host's directories: each component matched
// without regard to letter case, an exact spelling first.
#pragma once

#include <stddef.h>
#include <sys/stat.h>

namespace host {

// Room for a host path with its NUL; a longer one names no file.
const size_t HOST_PATH_SIZE = 4096;

struct HostPath {
    char directory[HOST_PATH_SIZE];  // host path of the containing directory
    char full[HOST_PATH_SIZE];       // directory/name; the directory itself without a name
    size_t name_at;                  // where the last component starts in full
    bool exists;                     // the last component names an entry
};

// The last component as the host has it, or as spelled when it is missing;
// "" for a path without components (the root, the current directory).
inline const char* name_of(const HostPath& path) { return path.full + path.name_at; }

// False for a path that names no host file: empty, with a drive letter, or
// too long for the host.
bool resolve(const char* dos_path, HostPath* out);

// The entry of directory that a DOS name means: the exact name if it is
// there, else the first case-folded match in byte order. Writes the host's
// name into found; false when there is none.
bool find_entry(const char* directory, const char* name, char* found, size_t size);

// True for the root of the host's file system, which lists no "." or "..".
bool is_root(const char* directory);

// Writes directory/name into out; false when it does not fit.
bool join_path(char* out, size_t size, const char* directory, const char* name);

enum Kind { KIND_MISSING, KIND_FILE, KIND_DIRECTORY, KIND_OTHER };

// What stands at a host path, symbolic links followed; st receives its
// status when it is there.
Kind kind_of(const char* host_path, struct stat* st);

// The DOS read-only attribute: a regular file whose owner write bit is clear.
bool is_read_only(const struct stat& st);

// The file that a DOS open names: a regular file, and for writing one
// without the read-only attribute. False when there is none.
bool file_to_open(const char* dos_path, bool write, HostPath* out);

}  // namespace host
