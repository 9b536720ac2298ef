// Output goes out in whole buffers; a write that stores fewer bytes than it
// was given is noted, not retried, and fails the file being written.
#include "update/target_writer.h"

#include "package/block_stream.h"

TargetWriter target_writer;

static void write_out(const uint8_t* bytes, uint16_t count)
{
    TargetWriter& w = target_writer;
    if (write_handle(w.handle, bytes, count) != count)
        w.write_failed = true;
}

// All read before any is written: two words of 8 (or 4) bytes from each
// end of the run, which overlap where it is shorter than them all, or its
// first, middle and last byte.
void move_short_run(uint8_t* to, const uint8_t* from, uint16_t n)
{
    if (n > 16) {
        uint64_t a, b, c, d;
        __builtin_memcpy(&a, from, 8);
        __builtin_memcpy(&b, from + 8, 8);
        __builtin_memcpy(&c, from + n - 16, 8);
        __builtin_memcpy(&d, from + n - 8, 8);
        __builtin_memcpy(to, &a, 8);
        __builtin_memcpy(to + 8, &b, 8);
        __builtin_memcpy(to + n - 16, &c, 8);
        __builtin_memcpy(to + n - 8, &d, 8);
    } else if (n >= 8) {
        uint64_t a, b;
        __builtin_memcpy(&a, from, 8);
        __builtin_memcpy(&b, from + n - 8, 8);
        __builtin_memcpy(to, &a, 8);
        __builtin_memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        __builtin_memcpy(&a, from, 4);
        __builtin_memcpy(&b, from + n - 4, 4);
        __builtin_memcpy(to, &a, 4);
        __builtin_memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
        uint8_t a = from[0], b = from[n / 2], c = from[n - 1];
        to[0] = a;
        to[n / 2] = b;
        to[n - 1] = c;
    }
}

void start_output(DosHandle handle)
{
    TargetWriter& w = target_writer;
    w.handle = handle;
    w.fill = 0;
    w.bytes_put = 0;
    w.spinner.step = 0;
    w.write_failed = false;
}

// The spinner's turns for count bytes that go out: one for each whole 4096.
static void spin_for(uint16_t count)
{
    for (uint16_t k = 0; k < count / SPINNER_STRIDE; k++)
        spin(target_writer.spinner);
}

void write_full_buffer()
{
    TargetWriter& w = target_writer;
    write_out(w.buffer, w.fill);
    w.fill = 0;
    spin_for(OUTPUT_BUFFER_SIZE);
}

void flush_output()
{
    TargetWriter& w = target_writer;
    // A write of no bytes would cut the file at its position on MS-DOS.
    if (w.fill != 0) {
        spin_for((uint16_t)(w.fill - 1));
        write_out(w.buffer, w.fill);
    }
}

void put_content_bytes(uint32_t count, uint16_t* sum)
{
    while (count > 0) {
        uint16_t room = output_room();
        const uint8_t* run;
        uint16_t n = lend_decoded_run(&run, count < room ? (uint16_t)count : room);
        if (n == 0) {
            // A full buffer to write out or an empty one to refill: that
            // byte goes on its own.
            uint8_t x = next_byte();
            *sum = checksum_step(*sum, x);
            put_byte(x);
            count--;
            continue;
        }
        put_run(run, n, sum);
        count -= n;
    }
}
