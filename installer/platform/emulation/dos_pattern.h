// How a directory listing's pattern selects names, for the layers that give
// the DOS services on other systems: 8.3 patterns, letters without regard
// to case.
#pragma once

// "." or "..": the entries a directory other than the root lists first.
bool is_dot_entry(const char* name);

// True when text holds a '*' or '?', so that it lists rather than names.
bool has_wildcard(const char* text);

// Matches name against an 8.3 pattern, base and extension apart: '?' stands
// for any character or none, '*' for the rest of its part; "*.*" and "*"
// match every name, "." and ".." included.
bool matches_dos_pattern(const char* pattern, const char* name);
