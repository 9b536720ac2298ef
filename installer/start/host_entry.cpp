// The host stub's first instructions, ahead of the C library's start: until
// the installer has proven its own file, a processor fault (a bad
// instruction, a bad address, a bad division) is taken for damage to the
// program itself, even within the C library's start-up, and ends the
// process with the text and status of an unreadable package, by the system
// calls alone. Nothing has been changed then. The process start puts the
// signals back to their own end once the file is proven. One form per
// processor; the action and the signals are the same on both.
#if defined(VEYRAND_OWN_ENTRY) && (defined(__x86_64__) || defined(__aarch64__))

#include "run/installer_run.h"

#endif

#if defined(VEYRAND_OWN_ENTRY) && defined(__x86_64__)

// rt_sigaction for each signal, from a constant action, then on to the C
// library's own entry with the stack as the kernel handed it over. The
// action's restorer is never taken, since the answer never returns, but the
// kernel demands one.
asm(R"(
        .section .rodata.veyrand_entry_action, "a"
        .balign 8
veyrand_entry_action:
        .quad   veyrand_refuse_damaged      # handler
        .quad   0xC4000000                  # SA_RESTORER | SA_NODEFER | SA_RESETHAND
        .quad   veyrand_refuse_damaged      # restorer
        .quad   0                           # mask
veyrand_entry_signals:
        .byte   4, 5, 7, 8, 11, 31, 0       # ILL TRAP BUS FPE SEGV SYS
        .text
        .globl  veyrand_entry
        .type   veyrand_entry, @function
veyrand_entry:
        movq    %rdx, %r12
        leaq    veyrand_entry_signals(%rip), %rbx
1:      movzbl  (%rbx), %edi
        testl   %edi, %edi
        jz      2f
        movl    $13, %eax                   # rt_sigaction
        leaq    veyrand_entry_action(%rip), %rsi
        xorl    %edx, %edx
        movl    $8, %r10d
        syscall
        incq    %rbx
        jmp     1b
2:      movq    %r12, %rdx
        xorl    %ebx, %ebx
        xorl    %r12d, %r12d
        jmp     _start
        .size   veyrand_entry, . - veyrand_entry

        .globl  veyrand_refuse_damaged
        .type   veyrand_refuse_damaged, @function
veyrand_refuse_damaged:
        movl    $1, %eax                    # write
        movl    $2, %edi
        leaq    UNREADABLE_PACKAGE(%rip), %rsi
        movzwl  UNREADABLE_PACKAGE_LENGTH(%rip), %edx
        syscall
        movl    $231, %eax                  # exit_group
        movl    $2, %edi                    # RESULT_BAD_PACKAGE
        syscall
        .size   veyrand_refuse_damaged, . - veyrand_refuse_damaged
)");

#endif

#if defined(VEYRAND_OWN_ENTRY) && defined(__aarch64__)

// The same on arm64: rt_sigaction is call 134, write 64, exit_group 94, the
// call's number in x8. musl's entry takes the stack pointer alone, which
// stays as the kernel handed it over.
asm(R"(
        .section .rodata.veyrand_entry_action, "a"
        .balign 8
veyrand_entry_action:
        .quad   veyrand_refuse_damaged      // handler
        .quad   0xC4000000                  // SA_RESTORER | SA_NODEFER | SA_RESETHAND
        .quad   veyrand_refuse_damaged      // restorer
        .quad   0                           // mask
veyrand_entry_signals:
        .byte   4, 5, 7, 8, 11, 31, 0       // ILL TRAP BUS FPE SEGV SYS
        .text
        .globl  veyrand_entry
        .type   veyrand_entry, %function
veyrand_entry:
        mov     x20, x0
        adrp    x19, veyrand_entry_signals
        add     x19, x19, :lo12:veyrand_entry_signals
1:      ldrb    w0, [x19], #1
        cbz     w0, 2f
        adrp    x1, veyrand_entry_action
        add     x1, x1, :lo12:veyrand_entry_action
        mov     x2, #0
        mov     x3, #8
        mov     x8, #134                    // rt_sigaction
        svc     #0
        b       1b
2:      mov     x0, x20
        mov     x19, #0
        mov     x20, #0
        b       _start
        .size   veyrand_entry, . - veyrand_entry

        .globl  veyrand_refuse_damaged
        .type   veyrand_refuse_damaged, %function
veyrand_refuse_damaged:
        mov     x0, #2
        adrp    x1, UNREADABLE_PACKAGE
        add     x1, x1, :lo12:UNREADABLE_PACKAGE
        adrp    x2, UNREADABLE_PACKAGE_LENGTH
        ldrh    w2, [x2, :lo12:UNREADABLE_PACKAGE_LENGTH]
        mov     x8, #64                     // write
        svc     #0
        mov     x0, #2                      // RESULT_BAD_PACKAGE
        mov     x8, #94                     // exit_group
        svc     #0
        .size   veyrand_refuse_damaged, . - veyrand_refuse_damaged
)");

#endif
