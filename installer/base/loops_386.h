// The one switch between the hand-written 386 loops and their C twins. Every
// 386 loop (the checksum's, the CRC's, the decoder's and the string moves
// and stores) stands behind __i386__ beside a C twin that does the same
// work; use_386_loops() chooses which runs. A 386 build runs its own loops
// and a 64-bit one the twins. A 32-bit test build defines
// VEYRAND_LOOP_SWITCH and sets loops_386_on itself, so that one binary runs
// both on any x86-64 machine and compares them.
#ifndef VEYRAND_BASE_LOOPS_386_H
#define VEYRAND_BASE_LOOPS_386_H

#ifdef VEYRAND_LOOP_SWITCH
// Defined by the test that turns it.
extern bool loops_386_on;
inline bool use_386_loops() { return loops_386_on; }
#elif defined(__i386__)
inline bool use_386_loops() { return true; }
#else
inline bool use_386_loops() { return false; }
#endif

#ifdef __i386__
#include <stdint.h>

// Moves words four-byte words, then rest bytes: a 386 string move costs
// about the same for each repeat, whatever its width. The source must not
// lie 1 to 3 bytes behind the output, where a word would be read before
// the bytes it repeats are written.
inline void move_words_then_bytes(uint8_t* to, const uint8_t* from, uint32_t words, uint32_t rest)
{
    asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                 : "+D"(to), "+S"(from), "+c"(words)
                 : "r"(rest)
                 : "memory");
}
#endif

#endif
