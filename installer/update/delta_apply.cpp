// Both inputs are read strictly front to back: a skip drops installed
// bytes, a copy moves them to the output, an insert moves literal bytes of
// the stream, and a replace inserts its literal bytes in place of as many
// installed ones. Runs move between buffers whole wherever every byte
// counts in the checksum.
#include "update/delta_apply.h"

#include "format/checksum.h"
#include "format/delta_ops.h"
#include "package/block_stream.h"
#include "update/source_reader.h"
#include "update/target_writer.h"

// The stream ends at its end position at the latest: beyond it the stream
// reads as zeros, which make the end marker, so a stream without its marker
// never reads the bytes behind it.
static uint8_t next_delta_byte(uint32_t data_end)
{
    if (block_stream.position >= data_end)
        return 0;
    return next_byte();
}

struct DeltaSource {
    uint32_t data_end;
    uint8_t next() { return next_delta_byte(data_end); }
};

// Puts x into the rebuilt file; the checksum leaves out the bytes that the
// kept region will overwrite.
static inline void put_checked(const EntryRecord& e, uint8_t x, uint16_t* sum)
{
    if (!in_kept_region(target_writer.bytes_put, e.kept_new_offset, e.kept_length))
        *sum = checksum_step(*sum, x);
    put_byte(x);
}

// Drops count installed bytes, those already in the buffer at once.
static void skip_source(uint16_t count)
{
    SourceReader& r = source_reader;
    while (count > 0) {
        uint16_t buffered = (uint16_t)(r.limit - r.index);
        if (buffered == 0) {
            next_source_byte();
            count--;
            continue;
        }
        uint16_t n = count < buffered ? count : buffered;
        r.index += n;
        r.position += n;
        count -= n;
    }
}

static uint16_t smallest(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t m = a < b ? a : b;
    return (uint16_t)(m < c ? m : c);
}

// Bytes of a run that can move in one piece, or 0 where a byte must go on
// its own: a buffer to refill or write out first, or a kept region to leave
// out of the checksum.
static uint16_t run_length(const EntryRecord& e, uint16_t count, uint32_t input_left)
{
    if (e.kept_length != 0)
        return 0;
    return smallest(count, input_left, output_room());
}

static void copy_source(const EntryRecord& e, uint16_t count, uint16_t* sum)
{
    SourceReader& r = source_reader;
    while (count > 0) {
        uint16_t n = run_length(e, count, (uint32_t)(r.limit - r.index));
        if (n == 0) {
            put_checked(e, next_source_byte(), sum);
            count--;
            continue;
        }
        put_run(r.buffer + r.index, n, sum);
        r.index += n;
        r.position += n;
        count -= n;
    }
}

static void insert_literal(const EntryRecord& e, DeltaSource& source, uint16_t count, uint16_t* sum)
{
    if (e.kept_length == 0) {
        uint32_t position = block_stream.position;
        uint32_t in_data = position < source.data_end ? source.data_end - position : 0;
        uint16_t n = count < in_data ? count : (uint16_t)in_data;
        put_content_bytes(n, sum);
        count -= n;
    }
    for (; count > 0; count--)
        put_checked(e, source.next(), sum);
}

// A stream made against the old version copies only bytes that the
// installed file holds.
static bool source_holds(uint16_t count)
{
    const SourceReader& r = source_reader;
    return count <= r.size - r.position;
}

// Failing the stream on a copy beyond the installed file's end matters:
// such a stream was not made for this file, and each of its 3-byte copies
// could otherwise put 65,535 zeros on the disk.
bool apply_delta_stream(const EntryRecord& entry, uint32_t stream_end, uint16_t* sum)
{
    DeltaSource source{stream_end};
    *sum = 0;
    for (;;) {
        DeltaOp op = read_delta_op(source);
        if (op.count == 0)
            return true;
        switch (op.kind) {
        case OP_SKIP:
            skip_source(op.count);
            break;
        case OP_COPY:
            if (!source_holds(op.count))
                return false;
            copy_source(entry, op.count, sum);
            break;
        default:  // OP_INSERT, or OP_REPLACE: the literal bytes first, then the dropped ones
            insert_literal(entry, source, op.count, sum);
            if (op.kind == OP_REPLACE)
                skip_source(op.count);
            break;
        }
    }
}
