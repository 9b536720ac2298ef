// The decision before the title lines: the integrity record, or the walk without one.
#include "run/package_gate.h"

#include "package/block_stream.h"
#include "package/integrity_check.h"
#include "package/layout.h"
#include "run/installer_run.h"
#include "run/package_check.h"

bool package_may_run()
{
    const InstallerRun& run = installer;
    IntegrityVerdict verdict = run.own_file_checked
                                   ? run.own_file_verdict
                                   : check_package_integrity(run.self_handle, run.message_offset,
                                                             block_stream.input_buffer,
                                                             STREAM_BUFFER_SIZE);
    if (verdict == INTEGRITY_NO_RECORD)
        return check_content_stream();
    installer.package_as_written = verdict == INTEGRITY_HOLDS;
    return installer.package_as_written;
}

bool own_file_may_run(DosHandle file)
{
    InstallerRun& run = installer;
    BlockOffsets offsets;
    if (!find_blocks(file, &offsets))
        return false;
    run.own_file_verdict = check_package_integrity(file, offsets.message_offset,
                                                   block_stream.input_buffer, STREAM_BUFFER_SIZE);
    run.own_file_checked = true;
    return run.own_file_verdict != INTEGRITY_FAILS;
}
