// The host layer's writes to files, held back and given to the system in
// pieces of HELD_WRITE_SIZE: the installer writes its output a buffer of
// 32 KiB at a time, and a file system that caches what is written takes a
// larger write for a fraction of the cost of several small ones.
//
// At most one file's bytes are held at a time, and every call that could
// see or change a file gives the system what is held first, so that no
// call ever finds a file otherwise than the installer wrote it: a read or
// seek of that file, a read of another handle on it, its close, its time,
// every rename, delete, create, open, directory change and listing, the
// typed line and the end of the process. A kill loses the held bytes of
// that one file and nothing else, which leaves the files as they stood at
// an earlier moment of the same run, as a kill then would have.
//
// A write the system refuses when the held bytes go out is reported on the
// installer's call that sent them when that call returns a result for the
// file: a write of it (then stored short), a read or a seek of it (then
// failed), the setting of its time. Otherwise (its close, or a call about
// another file) the file is marked as having lost data: a rename from it
// fails, so the installer never puts it in place, and nothing more is held
// until it is deleted.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace host {

const size_t HELD_WRITE_SIZE = 128 * 1024;

// Writes count bytes to fd's file at its position, holding them back where
// it can. The count stored, or fewer: then some of the bytes held for fd's
// file before could not be written either.
size_t write_held(int fd, const uint8_t* bytes, size_t count);
// Gives the system the bytes held, whichever file they are for. False when
// some could not be written; that file is then marked.
bool write_out_held();
// As write_out_held, when the bytes held are for fd's file (the same file
// under any handle). False when they could not all be written.
bool write_out_held_for(int fd);
// True when st is a file whose held bytes could not all be written.
bool lost_held_bytes(const struct stat& st);
// The file st has gone: it is marked no longer.
void forget_lost_held_bytes(const struct stat& st);

}  // namespace host
