#include "run/package_check.h"

#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "run/installer_run.h"

bool check_content_stream()
{
    InstallerRun& run = installer;
    start_block_at(run.self_handle, run.content_offset, run.content_method);
    if (!content_holds(sizeof run.header))
        return false;
    read_bytes(&run.header, sizeof run.header);
    EntryWalk walk;
    start_entry_walk(&walk, &run.header, &run.entry, WALK_CHECKING);
    while (next_entry(&walk))
        finish_entry(&walk);
    return walk.broken == WALK_WHOLE && !block_stream.failed;
}
