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

#endif
