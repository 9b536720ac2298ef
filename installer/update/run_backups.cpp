// Backups are known by a 32-bit hash of their path without regard to case,
// so the record is small enough for the MS-DOS data segment; two paths that
// share a hash are as rare as two entries that share temporary names.
#include "update/run_backups.h"

#include "update/temporary_name.h"

RunBackups run_backups;

static uint32_t path_identity(const char* path) { return identity_name(IDENTITY_OFFSET, path); }

void note_backup_made(const char* path)
{
    RunBackups& b = run_backups;
    b.paths[b.next] = path_identity(path);
    b.next = (uint16_t)((b.next + 1u) % REMEMBERED_BACKUPS);
    if (b.count < REMEMBERED_BACKUPS)
        b.count++;
}

bool backup_made_by_run(const char* path)
{
    const RunBackups& b = run_backups;
    uint32_t identity = path_identity(path);
    for (uint16_t k = 0; k < b.count; k++)
        if (b.paths[k] == identity)
            return true;
    return false;
}
