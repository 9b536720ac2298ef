// The frame's decoder writes the new version into the span right behind
// the installed file's bytes, and what it has made goes on to the output
// after each call, so the output's checksum and names are those of every
// other update. Every call either takes packed bytes or
// makes new ones, or the frame fails: the loop ends within one turn per
// packed byte and per byte made.
#include "update/prefix_frame.h"

#include "format/stream_form.h"
#include "package/block_stream.h"
#include "platform/window_decoder.h"
#include "update/source_reader.h"
#include "update/target_writer.h"

static_assert(PREFIXED_DECODER_LOG == PREFIX_WINDOW_LOG_MAX &&
                  PREFIXED_SPAN_SIZE == PREFIX_SPAN_MAX,
              "the decoder's span holds every frame the builder writes");

// The most one read of the installed file takes.
const uint16_t PREFIX_READ_SIZE = 32768;

// The whole installed file into the span's start. A short read fails it:
// the bytes behind it would be stale.
static bool read_installed_file(uint8_t* span)
{
    SourceReader& r = source_reader;
    uint32_t done = 0;
    while (done < r.size) {
        uint32_t left = r.size - done;
        uint16_t count = left < PREFIX_READ_SIZE ? (uint16_t)left : PREFIX_READ_SIZE;
        if (read_handle(r.handle, span + done, count) != count) {
            r.read_short = true;
            return false;
        }
        done += count;
    }
    r.position = r.size;
    return true;
}

// Puts count bytes of the new version into the output in whole runs,
// every byte counted in the checksum.
static void put_new_bytes(const uint8_t* from, uint32_t count, uint16_t* sum)
{
    while (count > 0) {
        if (output_room() == 0)
            write_full_buffer();
        uint16_t room = output_room();
        uint16_t n = count < room ? (uint16_t)count : room;
        put_run(from, n, sum);
        from += n;
        count -= n;
    }
}

// Packed bytes of the frame, lent in place from the block stream up to
// stream_end: none once the stream has ended there or failed.
static uint16_t lend_frame_bytes(uint32_t stream_end, const uint8_t** run, uint8_t* single)
{
    const BlockStream& s = block_stream;
    uint32_t before = s.position;
    if (before >= stream_end || before >= s.content_size)
        return 0;
    uint32_t left = stream_end - before;
    uint16_t n = lend_decoded_run(run,
                                  left < STREAM_BUFFER_SIZE ? (uint16_t)left : STREAM_BUFFER_SIZE);
    if (n != 0)
        return n;
    // Nothing decoded waits: the refill comes with the next byte, which
    // does not come when the content has ended or failed.
    *single = next_byte();
    *run = single;
    return s.position != before ? 1 : 0;
}

bool apply_prefix_frame(const EntryRecord& entry, uint32_t stream_end, uint16_t* sum)
{
    *sum = 0;
    const WindowDecoder* d = window_decoder;
    uint32_t old_size = source_reader.size;
    // The builder writes no frame for an entry with a kept region, whose
    // bytes the checksum leaves out.
    if (d == 0 || entry.kept_length != 0 || !prefix_frame_fits(old_size, entry.new_size) ||
        !read_installed_file(d->span) || !d->begin_prefixed(old_size, entry.new_size))
        return false;
    const uint8_t* output = d->span + old_size;
    uint32_t put = 0;
    bool ended = false;
    uint8_t single = 0;
    while (!ended) {
        const uint8_t* run;
        uint16_t waiting = lend_frame_bytes(stream_end, &run, &single);
        if (waiting == 0)
            return false;  // the frame runs past its stream
        while (waiting > 0 && !ended) {
            uint32_t used = 0, made = 0;
            if (!d->run_prefixed(run, waiting, &used, &made, &ended))
                return false;
            if (used == 0 && made == put && !ended)
                return false;
            put_new_bytes(output + put, made - put, sum);
            put = made;
            run += used;
            waiting = (uint16_t)(waiting - used);
        }
    }
    return put == entry.new_size;
}
