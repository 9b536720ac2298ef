// The host stub's first instructions, ahead of the C library's start, in a
// section of their own that the link puts right behind the ELF headers
// (host_stub_layout.ld), with everything they use beside them:
// - until the installer has proven its own file, a processor fault (a bad
//   instruction, a bad address, a bad division) is taken for damage to the
//   program itself, even within the C library's start-up, and ends the
//   process with the text and status of an unreadable package, by the
//   system calls alone;
// - a file shorter than the load image its headers give (a cut download)
//   is refused the same way before any byte past the entry's section runs,
//   since the kernel maps the pages past a file's end all the same.
// Nothing has been changed then. The process start puts the signals back to
// their own end once the file is proven. One form per processor; the action
// and the signals are the same on both. The layout behind the headers and
// the check of the file's length are x86-64's alone so far: the arm64
// entry sits among the code and checks no length.
#if defined(VEYRAND_OWN_ENTRY) && (defined(__x86_64__) || defined(__aarch64__))

#include "run/installer_run.h"

#endif

#if defined(VEYRAND_OWN_ENTRY) && defined(__x86_64__)

// The text, the action and the answer come first, so that a file cut
// behind the first rt_sigaction loop's end is answered by them.
asm(R"(
        .section .veyrand_entry, "ax", @progbits
veyrand_entry_text:
        .ascii  "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n"
veyrand_entry_text_end:
veyrand_entry_signals:
        .byte   4, 5, 7, 8, 11, 31, 0       # ILL TRAP BUS FPE SEGV SYS
veyrand_entry_own_file:
        .asciz  "/proc/self/exe"
        .balign 8
veyrand_entry_action:
        .quad   veyrand_refuse_damaged      # handler
        .quad   0xC4000000                  # SA_RESTORER | SA_NODEFER | SA_RESETHAND
        .quad   veyrand_refuse_damaged      # restorer
        .quad   0                           # mask

        .globl  veyrand_refuse_damaged
        .type   veyrand_refuse_damaged, @function
veyrand_refuse_damaged:
        movl    $1, %eax                    # write
        movl    $2, %edi
        leaq    veyrand_entry_text(%rip), %rsi
        movl    $veyrand_entry_text_end - veyrand_entry_text, %edx
        syscall
        movl    $231, %eax                  # exit_group
        movl    $2, %edi                    # RESULT_BAD_PACKAGE
        syscall
        .size   veyrand_refuse_damaged, . - veyrand_refuse_damaged

# rt_sigaction for each signal, from the constant action, then the file's
# length against the load image, then on to the C library's own entry with
# the stack and registers as the kernel handed them over. The action's
# restorer is never taken, since the answer never returns, but the kernel
# demands one.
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
# The end of the load image in the file: the furthest end of a PT_LOAD's
# file part, from the program headers that the first page maps.
2:      leaq    __ehdr_start(%rip), %rsi
        movq    32(%rsi), %rbx              # e_phoff
        addq    %rsi, %rbx
        movzwl  56(%rsi), %ecx              # e_phnum
        xorl    %r13d, %r13d
3:      testl   %ecx, %ecx
        jz      5f
        cmpl    $1, (%rbx)                  # PT_LOAD
        jne     4f
        movq    8(%rbx), %rax               # p_offset
        addq    32(%rbx), %rax              # p_filesz
        cmpq    %rax, %r13
        jae     4f
        movq    %rax, %r13
4:      movzwl  54(%rsi), %eax              # e_phentsize
        addq    %rax, %rbx
        decl    %ecx
        jmp     3b
# Where the own file cannot be opened, the start's check says what to do.
5:      movl    $2, %eax                    # open
        leaq    veyrand_entry_own_file(%rip), %rdi
        movl    $0x80000, %esi              # O_RDONLY | O_CLOEXEC
        syscall
        testl   %eax, %eax
        js      6f
        movl    %eax, %ebx
        movl    %eax, %edi
        xorl    %esi, %esi
        movl    $2, %edx                    # SEEK_END
        movl    $8, %eax                    # lseek
        syscall
        movq    %rax, %r14
        movl    %ebx, %edi
        movl    $3, %eax                    # close
        syscall
        cmpq    %r13, %r14
        jb      veyrand_refuse_damaged
6:      movq    %r12, %rdx
        xorl    %eax, %eax
        xorl    %ecx, %ecx
        xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %r13d, %r13d
        xorl    %r14d, %r14d
        xorl    %ebx, %ebx
        xorl    %r12d, %r12d
        jmp     _start
        .size   veyrand_entry, . - veyrand_entry
        .text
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
