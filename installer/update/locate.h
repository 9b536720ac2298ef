// Finding an installed file in the current directory or below it, and
// telling which version of it is there.
#ifndef VEYRAND_UPDATE_LOCATE_H
#define VEYRAND_UPDATE_LOCATE_H

#include <stdint.h>

#include "base/text.h"
#include "format/alternatives.h"
#include "format/records.h"
#include "platform/dos.h"

enum FileStatus : uint8_t {
    STATUS_WRONG_VERSION = 0,  // present, but neither the old nor the new version
    STATUS_OLD_VERSION = 1,    // a version a delta stream of the entry applies to
    STATUS_UP_TO_DATE = 2,     // already the new version
    STATUS_NOT_FOUND = 3,
};

// Every level below the top adds at least a one-letter name and a
// backslash to the search directory, which must fit a path buffer.
const uint16_t SEARCH_LEVELS = (SEARCH_PATH_SIZE - 1) / 2 + 1;

// The search of locate_file, whose stack of levels lives here rather than
// on the processor's stack. The directory of a deeper level extends the
// one above it in place by the subdirectory that level's area lists, so
// one directory buffer serves every level and climbing back takes that
// name off again; each level keeps a search area of its own, so listings
// nest.
struct FileSearch {
    // The entry searched for and the package flags, for the whole search.
    EntryRecord* entry;  // its names are rewritten on a match
    uint16_t flags;      // PKG_SEARCH_SUBDIRS: search below the top
    bool leftover;       // searching the installed file under a name of an interrupted run
    // Since forget_listed_files, a search met a file that stands for the
    // installed file: any file under a name of its own, or an old version
    // an interrupted run left. A missing file is only ever built from
    // nothing where none of them stands.
    bool listed;
    AlternativeList* alternatives;     // other old versions that count as old, or null
    char name[SEARCH_PATH_SIZE];       // the searched name as it was when the search began
    char directory[SEARCH_PATH_SIZE];  // search directory of the current level, "" or ending in '\'
    char path[SEARCH_PATH_SIZE];    // the path handed to the platform last: on a match, the file's
    char joined[SEARCH_PATH_SIZE];  // a rewritten name being put together
    FindArea areas[SEARCH_LEVELS];  // areas[d]: the listing of level d
};

extern FileSearch file_search;

// True when a directory stands under name: it is the user's, never a file
// that a verified file replaces or that is built from nothing.
bool directory_stands_under(const char* name);
// True when a file, read-only or hidden ones included, stands under name.
bool file_stands_under(const char* name);

// Reads path once and classifies it by its checksums around the kept
// region. A file that cannot be opened, measured or read in full is of the
// wrong version. When alternatives are given, a file of one of them is the
// old version too, and alternatives->chosen says which; the entry's own
// old version leaves it NO_ALTERNATIVE.
FileStatus identify_file(const EntryRecord& entry, const char* path,
                         AlternativeList* alternatives = 0);
// Finds name in dir and, when flags hold PKG_SEARCH_SUBDIRS, below dir. On
// the old or the new version the entry's three names are rewritten to the
// directory where the file was found; name may be one of them. The
// alternatives count as identify_file says.
FileStatus locate_file(EntryRecord& entry, uint16_t flags, const char* dir, const char* name,
                       AlternativeList* alternatives = 0);
inline void forget_listed_files() { file_search.listed = false; }
// The verdict on an update entry's installed file that the searches since
// forget_listed_files found as neither an old nor the new version. When an
// alternative is the old version that lacks the file, it is that version,
// alternatives->chosen saying so, unless they met a file that stands for
// it (FileSearch::listed) or a directory stands under its new name: that
// one is of no version the entry can use, and the new file must not
// replace it. Otherwise the file is not found.
FileStatus judge_missing_file(AlternativeList* alternatives);
// Searches name from the current directory as locate_file does, for the
// installed file that an interrupted run left under name. Only its old
// version matches, and never under a backup this run made: then
// file_search.path holds where it was found. The entry's names stay as they
// are until take_leftover_names.
FileStatus locate_leftover(EntryRecord& entry, uint16_t flags, const char* name,
                           AlternativeList* alternatives);
// Takes the leftover that locate_leftover found last for the installed
// file: the entry's names are rewritten to the directory where it lies
// (file_search.directory), the installed file keeping its own name there.
void take_leftover_names();

#endif
