// Permission bits carried across the installer's replacing of a file. The
// core builds each new file under a temporary name, removes the installed
// file (deleted, or renamed to its backup name) and renames the new one onto
// its name; the host layer remembers the mode that name had and gives it to
// the file it made, so an updated program stays executable. A new file
// keeps the mode its creation gave it: the umask's default. The same record
// says which names the run has emptied and not yet filled again, which a
// rename onto them may take (rename_file).
#pragma once

#include <sys/stat.h>

namespace host {

// A file this run made, open as fd: its mode is not yet its own.
void note_made(int fd);
// A regular file of mode st leaves name in directory (deleted or renamed
// away). The read-only attribute does not carry over: DOS gives a new file
// normal attributes.
void note_leaving(const char* directory, const char* name, const struct stat& st);
// A file that was deleted: it will arrive nowhere.
void note_gone(const struct stat& st);
// Whether the run emptied an entry of name, as DOS sees it, in directory,
// and no file it made has arrived there since.
bool emptied_by_run(const char* directory, const char* name);
// The file of status moved has been renamed onto name in directory, its
// host path full: a file this run made takes the mode that name had.
void settle_arrival(const char* directory, const char* name, const char* full,
                    const struct stat& moved);

}  // namespace host
