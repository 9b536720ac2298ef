// The host stub's first instructions, ahead of the C library's start: until
// the installer has proven its own file, a processor fault (a bad
// instruction, a bad address, a bad division) is taken for damage to the
// program itself, even within the C library's start-up, and ends the
// process with the text and status of an unreadable package, by the system
// calls alone. Nothing has been changed then. The process start puts the
// signals back to their own end once the file is proven.
#if defined(VEYRAND_OWN_ENTRY) && defined(__x86_64__)

#include "run/installer_run.h"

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
