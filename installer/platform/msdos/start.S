# The process start of an MS-DOS program built from 32-bit-prefixed real-mode
# code. MS-DOS enters with DS = ES = the program segment prefix and SS:SP at
# a small start stack just above the loaded image (the header asks for no
# more memory than that). Before anything is pushed, the memory that MS-DOS
# gave the process is checked against what the data segment needs; then the
# stack moves to the top of the data segment, the memory above it goes back
# to MS-DOS, all zeroed storage is cleared and dos_main runs.
        .code16
        .section .dos_start, "ax"
        .globl  dos_start
dos_start:
        movw    %ss, %bp                # the data segment
        movw    2, %bx                  # PSP: the first paragraph beyond our memory
        subw    %bp, %bx                # paragraphs from the data segment to there
        jb      dos_start_failure
        cmpw    $needed_paragraphs, %bx
        jb      dos_start_failure
        cmpw    $0x1000, %bx            # keep one 64 KiB segment at most
        jbe     1f
        movw    $0x1000, %bx
1:
        # The stack's top at the top of the kept segment, 4-byte aligned; the
        # upper half of ESP stays zero, since the code addresses through ESP.
        movw    %bx, %cx
        shlw    $4, %cx
        jnz     2f
        movw    $0xFFFC, %cx
2:
        movzwl  %cx, %esp
        # Give back the memory above the segment: BX counts from the PSP.
        movw    %ds, %dx                # the PSP
        movw    %bp, %cx
        subw    %dx, %cx
        addw    %cx, %bx
        movw    %dx, %es
        movb    $0x4A, %ah
        int     $0x21
        movw    %bp, %ds
        movw    %bp, %es
        # Zeroed storage starts at zero, as a fresh C++ program has it.
        cld
        movw    $__bss_start, %di
        movw    $__bss_size, %cx
        xorb    %al, %al
        rep stosb
        movw    %dx, dos_psp_segment
        xorl    %eax, %eax
        xorl    %ebx, %ebx
        xorl    %ecx, %ecx
        xorl    %edx, %edx
        xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %ebp, %ebp
        calll   dos_main

# Needs no stack of its own beyond the interrupt's frame and no data
# segment: the text stands in the code segment.
        .globl  dos_start_failure
dos_start_failure:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    $0x4000, %ax
        movw    $2, %bx
        movw    $not_enough_memory_end - not_enough_memory, %cx
        movw    $not_enough_memory, %dx
        int     $0x21
        movw    $0x4C03, %ax
        int     $0x21
not_enough_memory:
        .ascii  "Not enough memory to install!\r\n"
not_enough_memory_end:

        .bss
        .globl  dos_psp_segment
        .balign 2
dos_psp_segment:
        .skip   2

        .section .note.GNU-stack, "", @progbits
