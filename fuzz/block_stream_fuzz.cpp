// The block stream and the record walk on an arbitrary installer file:
// finding the blocks, loading the messages, checking the content stream,
// and walking the entries as the update pass does (without acting on them).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "package/block_stream.h"
#include "package/entry_walk.h"
#include "package/layout.h"
#include "platform/memory/memory_dos.h"
#include "platform/window/zstd_window.h"
#include "run/installer_run.h"
#include "run/package_check.h"

namespace {

// At most this many entries are walked, so that a large entry_count over a
// short stream (all zeros past the end) stays quick.
const uint16_t WALK_LIMIT = 64;

void walk_entries()
{
    InstallerRun& run = installer;
    start_block_at(run.self_handle, run.content_offset, run.content_method);
    read_bytes(&run.header, sizeof run.header);
    if (run.header.entry_count > WALK_LIMIT)
        run.header.entry_count = WALK_LIMIT;
    EntryWalk walk;
    start_entry_walk(&walk, &run.header, &run.entry, WALK_TRUSTING);
    while (next_entry(&walk)) {
        uint32_t before = block_stream.position;
        finish_entry(&walk);
        if (block_stream.position < before)
            fuzz::fail("the walk went backwards");
        if (block_stream.position > block_stream.content_size)
            fuzz::fail("the stream passed the content's end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    window_decoder = &zstd_window_decoder;
    if (fuzz::declares_more_than(data, size, 1u << 20))
        return 0;
    memory::reset();
    memory::set_program(data, size);
    reset_installer();
    InstallerRun& run = installer;
    run.self_handle = open_file(program_path(), OPEN_READ);
    BlockOffsets offsets;
    if (!find_blocks(run.self_handle, &offsets))
        return 0;
    if (offsets.content_offset + 12 > size || offsets.message_offset > offsets.content_offset)
        fuzz::fail("blocks found outside the file");
    run.content_offset = offsets.content_offset;
    run.content_method = offsets.content_method;
    start_block(run.self_handle);
    load_message_table();
    bool whole = check_content_stream();
    walk_entries();
    // A stream found whole is walked to the very place the check reached.
    if (whole && block_stream.position > block_stream.content_size)
        fuzz::fail("a whole stream walked past its end");
    return 0;
}
