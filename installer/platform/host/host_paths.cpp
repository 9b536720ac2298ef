// Resolution of DOS paths to host paths, over the C library's file status;
// which entry of a directory a name means is the system's to say.
#include "platform/host/host_paths.h"

#include <string.h>

#include "platform/emulation/dos_path.h"

namespace host {
namespace {

bool copy_text(char* out, size_t size, const char* text, size_t length)
{
    // Equal lengths are refused too, since the NUL needs a byte: text of 4095 bytes is the longest
    // that fits a HOST_PATH_SIZE buffer.
    if (length >= size)
        return false;
    memcpy(out, text, length);
    out[length] = 0;
    return true;
}

bool is_dot_component(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

}  // namespace

bool join_path(char* out, size_t size, const char* directory, const char* name)
{
    size_t directory_length = strlen(directory);
    size_t name_length = strlen(name);
    bool slash = directory_length > 0 && directory[directory_length - 1] != '/';
    size_t length = directory_length + (slash ? 1 : 0) + name_length;
    if (length >= size)
        return false;
    // resolve passes the same buffer as out and directory to extend a path in place, so this copy
    // must tolerate overlap. The name goes in after it and must not lie in out.
    memmove(out, directory, directory_length);
    if (slash)
        out[directory_length] = '/';
    memcpy(out + length - name_length, name, name_length);
    out[length] = 0;
    return true;
}

bool resolve(const char* dos_path, HostPath* out)
{
    if (names_no_file(dos_path))
        return false;
    // With no components the loop below never runs, and these values are the answer: the root or
    // the current directory, an empty name, and exists true.
    strcpy(out->directory, is_dos_separator(dos_path[0]) ? "/" : ".");
    strcpy(out->full, out->directory);
    out->name_at = strlen(out->full);
    out->exists = true;
    const char* cursor = dos_path;
    const char* start;
    size_t length = next_component(&cursor, &start);
    while (length > 0) {
        char component[HOST_PATH_SIZE];
        char host_name[HOST_PATH_SIZE];
        if (!copy_text(component, sizeof component, start, length))
            return false;
        bool found = is_dot_component(component) ||
                     find_entry(out->directory, component, host_name, sizeof host_name);
        if (!found || is_dot_component(component))
            strcpy(host_name, component);
        // Looking one component ahead tells whether this one is the last, which goes into full, or
        // extends directory. For "Sub/X" where the host has "sub" but no X, directory becomes
        // "./sub", full "./sub/X", name_at 6 and exists false. A missing component in the middle
        // is kept as spelled and does not make resolve fail.
        length = next_component(&cursor, &start);
        if (length == 0) {
            if (!join_path(out->full, sizeof out->full, out->directory, host_name))
                return false;
            out->name_at = strlen(out->full) - strlen(host_name);
            out->exists = found;
        } else if (!join_path(out->directory, sizeof out->directory, out->directory, host_name)) {
            return false;
        }
    }
    return true;
}

Kind kind_of(const char* host_path, struct stat* st)
{
    if (stat(host_path, st) != 0)
        return KIND_MISSING;
    if (S_ISREG(st->st_mode))
        return KIND_FILE;
    if (S_ISDIR(st->st_mode))
        return KIND_DIRECTORY;
    return KIND_OTHER;
}

bool is_read_only(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

bool file_to_open(const char* dos_path, bool write, HostPath* out)
{
    struct stat st;
    // The order matters: st is filled only once kind_of has found the file, so the read-only test
    // must come last.
    return resolve(dos_path, out) && out->exists && kind_of(out->full, &st) == KIND_FILE &&
           !(write && is_read_only(st));
}

}  // namespace host
