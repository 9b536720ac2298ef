// The buffered writer of output files, one at a time, with the progress
// spinner turned once for every 4096 bytes that go out.
#ifndef VEYRAND_UPDATE_TARGET_WRITER_H
#define VEYRAND_UPDATE_TARGET_WRITER_H

#include <stdint.h>

#include "base/loops_386.h"
#include "base/text.h"
#include "format/checksum.h"
#include "outcome/spinner.h"
#include "platform/dos.h"

// The spinner turns once for every this many bytes written out, whatever
// the buffer's size, so that an output shows the same glyphs on every build.
const uint16_t SPINNER_STRIDE = 4096;
// The bytes one write takes. On MS-DOS 8 KiB, what room its one data
// segment has (a write costs the same whatever its size, so fewer is
// faster); the host, whose every write is a system call into a page cache,
// takes four times that.
#ifdef VEYRAND_MSDOS
const uint16_t OUTPUT_BUFFER_SIZE = 8192;
#else
const uint16_t OUTPUT_BUFFER_SIZE = 32768;
#endif
static_assert(OUTPUT_BUFFER_SIZE % SPINNER_STRIDE == 0,
              "a full buffer turns the spinner whole steps");

struct TargetWriter {
    DosHandle handle;    // the output file, open from start_output until its caller closes it
    uint16_t fill;       // bytes waiting in buffer, 0 to OUTPUT_BUFFER_SIZE
    uint32_t bytes_put;  // bytes handed to put_byte since start_output: offset of the next
    Spinner spinner;     // turned for each 4096 bytes written out
    bool write_failed;   // some write since start_output stored fewer bytes than it was given
    uint8_t buffer[OUTPUT_BUFFER_SIZE];
};

extern TargetWriter target_writer;

void start_output(DosHandle handle);
// Writes the full buffer out and turns the spinner for it.
void write_full_buffer();
// Appends x, first writing the buffer out when it is full. The buffer goes
// out only when a byte arrives while it is full, so the last piece of an
// output, 1 to OUTPUT_BUFFER_SIZE bytes, is always left to flush_output.
inline void put_byte(uint8_t x)
{
    TargetWriter& w = target_writer;
    if (w.fill == OUTPUT_BUFFER_SIZE)
        write_full_buffer();
    w.bytes_put++;
    w.buffer[w.fill++] = x;
}
// Room left in the buffer before it must be written out.
inline uint16_t output_room() { return (uint16_t)(OUTPUT_BUFFER_SIZE - target_writer.fill); }
// Moves n bytes, at most 32, without a string instruction. Out of line: a
// copy for each run writer would make the stub larger by more than a call
// costs.
void move_short_run(uint8_t* to, const uint8_t* from, uint16_t n);

// Moves n bytes, four at a time on the 386 (where a string move costs
// about the same for each repeat, whatever its width). Elsewhere a short
// run (a delta's copies are mostly short) moves without a call: the C
// library's move starts with a string instruction, whose start costs more
// than such a run's whole move.
inline void move_run(uint8_t* to, const uint8_t* from, uint16_t n)
{
#ifdef __i386__
    if (use_386_loops()) {
        move_words_then_bytes(to, from, n / 4u, n % 4u);
        return;
    }
#endif
#ifndef VEYRAND_MSDOS
    if (n <= 32) {
        move_short_run(to, from, n);
        return;
    }
#endif
    __builtin_memcpy(to, from, n);
}
// Appends n bytes, at most output_room(), in one piece, every byte counted
// in sum: the whole-run path for callers whose bytes all count.
inline void put_run(const uint8_t* from, uint16_t n, uint16_t* sum)
{
    TargetWriter& w = target_writer;
    // Inline, unlike copy_bytes: every decoded run of an output comes here.
    move_run(w.buffer + w.fill, from, n);
    *sum = checksum_run(*sum, from, n);
    w.fill += n;
    w.bytes_put += n;
}
// Moves count bytes of the block stream's content into the output, every
// byte counted in sum, whole runs at a time.
void put_content_bytes(uint32_t count, uint16_t* sum);
// Writes the bytes still waiting in the buffer, turning the spinner for
// every 4096 of them that a later byte would have pushed out: an output of
// N bytes turns it (N - 1) / 4096 times in all, on every build.
void flush_output();

#endif
