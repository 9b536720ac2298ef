// The DOS services the installer core calls, and nothing else of the outside
// world. On MS-DOS each is an INT 21h function; the host layer gives them the
// same meaning on a POSIX machine. Handles are 16-bit; a failed open or
// create gives -1.
#ifndef VEYRAND_PLATFORM_DOS_H
#define VEYRAND_PLATFORM_DOS_H

#include <stddef.h>
#include <stdint.h>

#include "base/dos_names.h"

typedef int16_t DosHandle;

const DosHandle NO_HANDLE = -1;
const DosHandle STDOUT_HANDLE = 1;
const DosHandle STDERR_HANDLE = 2;

// open_file access modes (read-only or read/write, both sharing deny-none).
const uint8_t OPEN_READ = 0x40;
const uint8_t OPEN_READ_WRITE = 0x42;

// seek_handle origins.
const uint8_t SEEK_FROM_START = 0;
const uint8_t SEEK_FROM_END = 2;

// Directory entry attributes.
const uint8_t ATTR_READ_ONLY = 0x01;
const uint8_t ATTR_HIDDEN = 0x02;
const uint8_t ATTR_DIRECTORY = 0x10;
const uint8_t ATTR_ARCHIVE = 0x20;

// The length of temp_path: ".\" and the longest unique name with its NUL.
const uint16_t TEMP_PATH_SIZE = 36;

#pragma pack(push, 1)
// The 43-byte search area of find_first/find_next. The reserved bytes carry
// the platform's own search state, so every area holds a search of its own
// and searches nest.
struct FindArea {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[DOS_NAME_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(FindArea) == 43, "FindArea is 43 bytes");
static_assert(offsetof(FindArea, attribute) == 21, "attribute at 21");
static_assert(offsetof(FindArea, name) == 30, "name at 30");

DosHandle open_file(const char* path, uint8_t mode);
// Creates or empties path with normal attributes.
DosHandle create_file(const char* path);
// temp_path holds ".\"; the platform creates a new file of a name of its
// own in the current directory and writes that name after the backslash.
DosHandle create_unique_file(char* temp_path);
// Both return the number of bytes moved; 0 on failure.
uint16_t read_handle(DosHandle handle, void* buffer, uint16_t count);
uint16_t write_handle(DosHandle handle, const void* buffer, uint16_t count);
// Returns the new position from the start of the file.
uint32_t seek_handle(DosHandle handle, uint32_t offset, uint8_t origin);
void close_handle(DosHandle handle);
// Clears the read-only attribute, then deletes the file; never a directory.
bool delete_file(const char* path);
// Renames or moves a file within its drive; fails when new_path exists.
bool rename_file(const char* old_path, const char* new_path);
bool make_directory(const char* path);
bool remove_directory(const char* path);
// attributes 0 lists ordinary files, ATTR_DIRECTORY directories as well.
bool find_first(const char* pattern, FindArea* area, uint8_t attributes);
bool find_next(FindArea* area);
bool set_file_time(DosHandle handle, uint16_t time, uint16_t date);
// Reads one keyboard line without echo into the buffered-input form:
// byte 0 the capacity (set by the caller), byte 1 the count typed, then the
// characters and a CR.
void read_line(uint8_t* buffer);
// One character to standard output.
void display_char(char c);
[[noreturn]] void exit_process(uint8_t code);

// Holding the current directory for one run. A run changes a file by
// several calls (moved aside, renamed in, deleted), so two runs at once in
// one directory undo each other's steps and can lose a file between them.
// The run asks for the hold before it changes anything and refuses to go on
// when another process has it. Every platform keeps this contract:
// - HOLD_TAKEN: this process holds the current directory against every
//   other process's hold_directory(), however that process named the
//   directory, until release_directory() or the end of this process,
//   whichever comes first. However the process ends (a kill, a crash), the
//   system gives the hold back: no hold outlives its process to stop a
//   later run.
// - HOLD_BUSY: another process holds the directory; nothing was made or
//   changed.
// - HOLD_UNAVAILABLE: the system cannot hold it here (MS-DOS without SHARE,
//   a file system without locks); nothing was made, and the run goes on
//   unheld as it did before holds existed.
// - A hold needs no file of its own where the system can lock the
//   directory itself. Where it takes a file, that file is HOLD_FILE_NAME in
//   the current directory, opened for this process alone: a file that the
//   system removes when its last handle closes, or else one that
//   release_directory() deletes and that a run cut off before its release
//   leaves to the next hold, which takes it over and deletes it in turn.
//   No other name is ever made, and no file of the user's is touched.
enum DirectoryHold : uint8_t {
    HOLD_TAKEN,
    HOLD_BUSY,
    HOLD_UNAVAILABLE,
};
const char HOLD_FILE_NAME[] = "~VEYRAND.LCK";
DirectoryHold hold_directory();
// Gives back a hold taken; does nothing when none is held.
void release_directory();
// The NUL-terminated path of the running executable.
const char* program_path();

#endif
