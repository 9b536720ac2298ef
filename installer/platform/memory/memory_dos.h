// DOS services over a file system kept in memory, for fuzzing and tests
// that run the installer core in the same process thousands of times a
// second. It gives the calls the meaning the host layer gives them (names
// without regard to case, the read-only rule, listings in byte order, 8.3
// patterns, unique names of 8 hexadecimal digits) on a tree whose current
// directory is \WORK and whose installer is \PROG\INSTALL.EXE.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace memory {

// Empties the tree, closes every handle and forgets the searches, the
// typed line, the console and the planned failure.
void reset();
// The installer's own file, which the run opens through program_path().
void set_program(const uint8_t* bytes, size_t size);
// Paths relative to \WORK; '/' or '\' separate. Missing parents are made.
void add_file(const std::string& path, const std::vector<uint8_t>& bytes, bool read_only = false);
void add_directory(const std::string& path);
// What read_line delivers.
void set_typed_line(const std::string& line);

// "PATH" -> contents for files, "PATH/" -> "" for directories, PATH being
// the absolute path as spelled ("/WORK/A.DAT").
std::map<std::string, std::string> tree();
std::vector<std::string> read_only_files();
const std::string& console_err();
const std::string& console_out();
// Handles still open other than the standard ones.
int open_handles();

// The most directory searches that were under way at once since reset():
// the levels that a search below the current directory kept open at once.
size_t deepest_search_nesting();

// Platform calls counted since reset(): every call but the console's.
uint32_t calls();
// Makes the n-th counted call from now fail as a failing call does (-1,
// false, 0 bytes, a short write); 0 plans none.
void fail_call(uint32_t n);

// Whether another process holds \WORK, so that the run's hold_directory()
// finds it busy; and whether the run holds it now.
void hold_elsewhere(bool held);
bool directory_held();

}  // namespace memory
