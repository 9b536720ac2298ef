// The entry's own stream comes first in the content and the alternatives'
// behind it, and the stream only goes forward: so the alternatives are
// read only once the entry's own stream is known not to be wanted.
#include "update/old_versions.h"

#include "package/alternatives_reader.h"
#include "package/block_stream.h"
#include "package/verify_list_reader.h"

AlternativeList entry_alternatives;

// Where the entry's own old version was not found: the file sought again
// with the alternatives, which the caller has read.
static FileStatus locate_alternative(const EntryStep& step, MovedFile moved, FileStatus status,
                                     AlternativeList* alternatives)
{
    if (status == STATUS_UP_TO_DATE || alternatives->count == 0)
        return status;
    status = locate_installed_file(step, moved, alternatives);
    return status == STATUS_NOT_FOUND ? judge_missing_file(alternatives) : status;
}

FileStatus locate_old_version(EntryWalk* walk, MovedFile moved, AlternativeList* alternatives)
{
    EntryStep step = {*walk->entry, walk->flags, 0, temporary_file};
    clear_alternatives(alternatives);
    FileStatus status = locate_installed_file(step, moved);
    if (status == STATUS_OLD_VERSION)
        return status;
    read_alternatives(walk, alternatives);
    return locate_alternative(step, moved, status, alternatives);
}

FileStatus locate_listed_version(VerifyList* list, EntryRecord& entry, uint16_t flags,
                                 AlternativeList* alternatives)
{
    EntryStep step = {entry, flags, 0, temporary_file};
    clear_alternatives(alternatives);
    FileStatus status = locate_installed_file(step, LEAVE_MOVED_FILE);
    if (status == STATUS_OLD_VERSION)
        return status;
    read_listed_alternatives(list, entry, alternatives);
    return locate_alternative(step, LEAVE_MOVED_FILE, status, alternatives);
}

uint32_t enter_delta_stream(const EntryRecord& entry, const AlternativeList& alternatives)
{
    if (alternatives.chosen == NO_ALTERNATIVE)
        return entry.data_end;
    const AlternativeVersion& v = alternatives.version[alternatives.chosen];
    skip_to(v.stream_start);
    return v.stream_end;
}
