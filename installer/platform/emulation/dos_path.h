// How a DOS path divides into components, for the layers that give the DOS
// services on other systems: '\' and '/' both separate, a leading one starts
// at the root, and a path with a drive letter names no file there.
#pragma once

#include <stddef.h>

bool is_dos_separator(char c);

// True for a path that names nothing: an empty one, or one with a drive
// letter ("C:..."), which no other system's file can stand for.
bool names_no_file(const char* path);

// The component that starts at or after *cursor: sets *start to it and
// returns its length, moving *cursor past it; 0 when no component is left.
// Empty components (doubled separators) are passed over.
size_t next_component(const char** cursor, const char** start);

// The last component of path: what follows its last separator.
const char* last_component(const char* path);
