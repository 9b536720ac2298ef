// The installed file is only ever read here. The rebuilt file passes on its
// checksum, which leaves the kept region out, and on the count of kept
// bytes carried over; a short read or write fails it as well.
#include "update/rebuild.h"

#include "format/stream_form.h"
#include "package/block_stream.h"
#include "platform/dos.h"
#include "platform/window_decoder.h"
#include "update/delta_apply.h"
#include "update/file_time.h"
#include "update/kept_region.h"
#include "update/prefix_frame.h"
#include "update/source_reader.h"
#include "update/target_writer.h"

// The stream in its form: a package whose streams begin with a form byte
// says there whether a delta stream or a prefix frame follows; a form this
// installer does not know fails the entry. A stream with no byte left
// reads as an empty delta stream.
static bool apply_update_stream(const EntryRecord& e, uint32_t stream_end, uint16_t* sum)
{
    if (WINDOW_DECODER_CARRIED && block_stream.stream_forms && block_stream.position < stream_end) {
        uint8_t form = next_byte();
        if (form == FORM_PREFIX_FRAME)
            return apply_prefix_frame(e, stream_end, sum);
        if (form != FORM_DELTA)
            return false;
    }
    return apply_delta_stream(e, stream_end, sum);
}

// Builds the output from the open installed file.
static bool build_from_source(const EntryStep& step, uint32_t stream_end)
{
    const EntryRecord& e = step.entry;
    DosHandle kept = NO_HANDLE;
    if (has_kept_region(e)) {
        kept = save_kept_region(step, source_reader);
        if (kept == NO_HANDLE)
            return false;
    }
    DosHandle output = create_temporary_file(step.names.built);
    if (output == NO_HANDLE) {
        if (kept != NO_HANDLE)
            discard_kept_copy(step, kept);
        return false;
    }
    start_output(output);
    restart_source();
    uint16_t sum = 0;
    bool applied = apply_update_stream(e, stream_end, &sum);
    flush_output();
    bool carried = true;
    if (kept != NO_HANDLE) {
        carried = restore_kept_region(e, kept, target_writer);
        discard_kept_copy(step, kept);
    }
    stamp_file_time(output, step);
    close_handle(output);
    bool verified = applied && carried && !target_writer.write_failed &&
                    !source_reader.read_short && sum == e.new_checksum;
    if (!verified)
        delete_file(step.names.built);
    return verified;
}

bool rebuild_installed_file(const EntryStep& step, uint32_t stream_end)
{
    if (!reopen_source(step.entry.target_name))
        return false;
    bool built = build_from_source(step, stream_end);
    close_source();
    return built;
}

// The installed file is an empty one that is never opened: a copy from it
// fails the stream, as a copy past any installed file's end does.
bool build_missing_file(const EntryStep& step, uint32_t stream_end)
{
    source_reader.handle = NO_HANDLE;
    source_reader.size = 0;
    return build_from_source(step, stream_end);
}
