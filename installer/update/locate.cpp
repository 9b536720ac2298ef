// Identification reads a file once and keeps two checksums in the same pass:
// one that leaves out the kept region where the old version has it, one
// that leaves it out where the new version has it. The search is depth
// first: a directory's own file is classified before its subdirectories,
// and the first old or up-to-date version found ends the whole search.
#include "update/locate.h"

#include "base/text.h"
#include "format/checksum.h"
#include "update/known_sums.h"
#include "update/run_backups.h"
#include "update/source_reader.h"

FileSearch file_search;

static_assert(SEARCH_LEVELS == 40, "a 79-character directory holds 39 levels below the top");

// The entry's own old version comes before its alternatives, whose
// checksums take the whole file and so only stand beside entries without
// a kept region; the size tells apart versions whose checksums collide.
static FileStatus classify(const EntryRecord& e, uint16_t sum_old, uint16_t sum_new, uint32_t size,
                           AlternativeList* alternatives)
{
    if (sum_old == e.new_checksum || sum_new == e.new_checksum)
        return STATUS_UP_TO_DATE;
    if (sum_old == e.old_checksum)
        return STATUS_OLD_VERSION;
    if (alternatives == 0 || e.kept_length != 0)
        return STATUS_WRONG_VERSION;
    for (uint8_t k = 0; k < alternatives->count; k++)
        if (is_alternative(alternatives->version[k], sum_old, size)) {
            alternatives->chosen = (int8_t)k;
            return STATUS_OLD_VERSION;
        }
    return STATUS_WRONG_VERSION;
}

FileStatus identify_file(const EntryRecord& e, const char* path, AlternativeList* alternatives)
{
    if (alternatives != 0)
        alternatives->chosen = NO_ALTERNATIVE;
    SourceReader& r = source_reader;
    // Listed but not readable (held by another program, say): present, and
    // not a version this entry can use.
    if (!open_source(path))
        return STATUS_WRONG_VERSION;
    uint16_t sum_old = 0;
    uint16_t sum_new = 0;
    if (recall_sums(path, r.size, e, &sum_old, &sum_new)) {
        close_source();
        return classify(e, sum_old, sum_new, r.size, alternatives);
    }
    restart_source();
    if (e.kept_length == 0) {
        // Without a kept region both checksums take every byte, a buffer
        // at a time.
        while (r.position != r.size && !r.read_short) {
            sum_old = checksum_step(sum_old, next_source_byte());
            uint16_t n = (uint16_t)(r.limit - r.index);
            sum_old = checksum_run(sum_old, r.buffer + r.index, n);
            r.index += n;
            r.position += n;
        }
        sum_new = sum_old;
    }
    while (r.position != r.size && !r.read_short) {
        uint32_t offset = r.position;
        uint8_t b = next_source_byte();
        if (!in_kept_region(offset, e.kept_old_offset, e.kept_length))
            sum_old = checksum_step(sum_old, b);
        if (!in_kept_region(offset, e.kept_new_offset, e.kept_length))
            sum_new = checksum_step(sum_new, b);
    }
    close_source();
    if (r.read_short)
        return STATUS_WRONG_VERSION;
    keep_sums(path, r.size, e, sum_old, sum_new);
    return classify(e, sum_old, sum_new, r.size, alternatives);
}

static bool is_match(FileStatus status)
{
    return status == STATUS_OLD_VERSION || status == STATUS_UP_TO_DATE;
}

// A name rewritten at this level must fit a path buffer like every other
// path built here; the search directory is empty at the top, where the
// names stay as they are.
static bool rewritten_names_fit(const FileSearch& s, uint16_t dir_length)
{
    const EntryRecord& e = *s.entry;
    if (dir_length == 0)
        return true;
    uint16_t limit = SEARCH_PATH_SIZE - 1;
    if (dir_length + text_length(e.new_name) > limit)
        return false;
    if (s.leftover && dir_length + text_length(e.target_name) > limit)
        return false;
    return e.backup_name[0] == '\\' || dir_length + text_length(e.backup_name) <= limit;
}

static void put_name(FileSearch& s, char* field, const char* dir, const char* name)
{
    if (join_text(s.joined, SEARCH_PATH_SIZE, dir, name))
        copy_bytes(field, s.joined, text_length(s.joined) + 1u);
}

// The rest of the entry works on the file where it was found.
static void rewrite_names(FileSearch& s)
{
    EntryRecord& e = *s.entry;
    // A leftover stands beside where the installed file stood.
    put_name(s, e.target_name, s.directory, s.leftover ? e.target_name : s.name);
    put_name(s, e.new_name, s.directory, e.new_name);
    if (e.backup_name[0] != '\\')
        put_name(s, e.backup_name, s.directory, e.backup_name);
}

// Classifies the searched name in the directory of this level, or gives
// STATUS_NOT_FOUND when it is not there or its paths would not fit.
static FileStatus look_here(FileSearch& s, uint16_t level)
{
    if (!join_text(s.path, SEARCH_PATH_SIZE, s.directory, s.name))
        return STATUS_NOT_FOUND;
    if (!find_first(s.path, &s.areas[level], 0))
        return STATUS_NOT_FOUND;
    // A backup this run made holds the installed file of an earlier entry
    // of the same file, which no later entry takes for its own.
    if (s.leftover && backup_made_by_run(s.path))
        return STATUS_NOT_FOUND;
    // A file whose names would not fit is out of reach, yet it stands for
    // the installed file all the same.
    if (!rewritten_names_fit(s, text_length(s.directory))) {
        if (!s.leftover)
            s.listed = true;
        return STATUS_NOT_FOUND;
    }
    FileStatus status = identify_file(*s.entry, s.path, s.alternatives);
    if (!s.leftover || status == STATUS_OLD_VERSION)
        s.listed = true;
    // A leftover that is not the old version is no installed file of this
    // entry, whatever it holds.
    if (s.leftover && status == STATUS_UP_TO_DATE)
        return STATUS_WRONG_VERSION;
    return status;
}

// The search's first area serves: no search is under way when a name is
// judged or a file put in place, and a search of an area of its own would
// outlive the call.
bool directory_stands_under(const char* name)
{
    FindArea& area = file_search.areas[0];
    return find_first(name, &area, ATTR_DIRECTORY) && (area.attribute & ATTR_DIRECTORY) != 0;
}

bool file_stands_under(const char* name)
{
    FindArea& area = file_search.areas[0];
    return find_first(name, &area, ATTR_READ_ONLY | ATTR_HIDDEN) &&
           (area.attribute & ATTR_DIRECTORY) == 0;
}

FileStatus judge_missing_file(AlternativeList* alternatives)
{
    int8_t absent = alternatives == 0 ? NO_ALTERNATIVE : absent_version(*alternatives);
    if (absent == NO_ALTERNATIVE)
        return STATUS_NOT_FOUND;
    // A search below the current directory gives the status of the last
    // directory it searched, so a file of the user's may stand where the
    // search ended in "not found".
    if (file_search.listed || directory_stands_under(file_search.entry->new_name))
        return STATUS_WRONG_VERSION;
    alternatives->chosen = absent;
    return STATUS_OLD_VERSION;
}

static bool is_subdirectory(const FindArea& area)
{
    return (area.attribute & ATTR_DIRECTORY) != 0 && area.name[0] != '.';
}

// Extends the search directory by the listed subdirectory. False, leaving
// it unchanged, when the name searched there would not fit a path buffer.
static bool enter_subdirectory(FileSearch& s, const FindArea& area)
{
    uint16_t dir_length = text_length(s.directory);
    uint16_t sub_length = field_length(area.name, sizeof area.name);
    uint16_t needed = dir_length + sub_length + 1u + text_length(s.name);
    if (needed > SEARCH_PATH_SIZE - 1)
        return false;
    copy_bytes(s.directory + dir_length, area.name, sub_length);
    s.directory[dir_length + sub_length] = '\\';
    s.directory[dir_length + sub_length + 1] = 0;
    return true;
}

// Takes back what enter_subdirectory added for the same listed name, which
// the level above keeps in its area while the level below is searched.
static void leave_subdirectory(FileSearch& s, const FindArea& area)
{
    uint16_t added = field_length(area.name, sizeof area.name) + 1u;
    s.directory[text_length(s.directory) - added] = 0;
}

// Classifies the searched name in this level's directory; a match makes
// the entry's names those of where it was found, except for a leftover,
// whose names change only once it is taken (take_leftover_names).
static FileStatus search_level(FileSearch& s, uint16_t level)
{
    FileStatus status = look_here(s, level);
    if (is_match(status) && !s.leftover)
        rewrite_names(s);
    return status;
}

// Starts the listing of this level's subdirectories in its area. False
// when there is nothing to list: the level is the deepest a path can
// reach, or its directory cannot be listed.
static bool list_subdirectories(FileSearch& s, uint16_t level)
{
    if (level + 1u >= SEARCH_LEVELS)
        return false;
    if (!join_text(s.path, SEARCH_PATH_SIZE, s.directory, "*.*"))
        return false;
    return find_first(s.path, &s.areas[level], ATTR_DIRECTORY);
}

// Searches below the top level, depth first, over a stack of levels: the
// listing of each level in its area, the directory of the deepest in the
// search directory. Each subdirectory is searched whole, its own
// subdirectories included, before the listing around it moves on. The
// status is the last one found, unless a match ends the search.
static FileStatus search_below(FileSearch& s, FileStatus status)
{
    uint16_t level = 0;
    // Whether the deepest level's area holds an entry of its listing.
    bool at_entry = list_subdirectories(s, level);
    for (;;) {
        if (!at_entry) {
            // This level's listing is done: climb back to the one above.
            if (level == 0)
                return status;
            level--;
            leave_subdirectory(s, s.areas[level]);
        } else if (is_subdirectory(s.areas[level])) {
            if (enter_subdirectory(s, s.areas[level])) {
                // Descend: the new level is searched before its listing starts.
                level++;
                status = search_level(s, level);
                if (is_match(status))
                    return status;
                at_entry = list_subdirectories(s, level);
                continue;
            }
            // Too deep for a path buffer: the name counts as not there.
            status = STATUS_NOT_FOUND;
        }
        at_entry = find_next(&s.areas[level]);
    }
}

static FileStatus search_from(FileSearch& s, EntryRecord& entry, uint16_t flags, const char* dir,
                              const char* name, bool leftover, AlternativeList* alternatives)
{
    s.entry = &entry;
    s.alternatives = alternatives;
    s.flags = flags;
    s.leftover = leftover;
    // name is usually one of the entry's own fields, which a match rewrites.
    if (!join_text(s.name, SEARCH_PATH_SIZE, "", name))
        return STATUS_NOT_FOUND;
    if (!join_text(s.directory, SEARCH_PATH_SIZE, "", dir))
        return STATUS_NOT_FOUND;
    FileStatus status = search_level(s, 0);
    if (is_match(status) || (flags & PKG_SEARCH_SUBDIRS) == 0)
        return status;
    return search_below(s, status);
}

FileStatus locate_file(EntryRecord& entry, uint16_t flags, const char* dir, const char* name,
                       AlternativeList* alternatives)
{
    return search_from(file_search, entry, flags, dir, name, false, alternatives);
}

FileStatus locate_leftover(EntryRecord& entry, uint16_t flags, const char* name,
                           AlternativeList* alternatives)
{
    return search_from(file_search, entry, flags, "", name, true, alternatives);
}

void take_leftover_names() { rewrite_names(file_search); }
