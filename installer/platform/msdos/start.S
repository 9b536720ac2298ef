# The process start of an MS-DOS program built from 32-bit-prefixed real-mode
# code. MS-DOS enters with DS = ES = the program segment prefix and SS:SP at
# a small start stack just above the loaded image (the header asks for no
# more memory than that). The load image in memory is checked first against
# the sums the build wrote into it, and a damaged one refused, so that all
# that runs after is the code the build made. The processor is checked next,
# by code that an 8086 runs correctly, since everything after it is 386
# code. Then the memory that MS-DOS gave the process is checked against what
# the data segment needs; the stack moves to the top of the data segment,
# the memory above it goes back to MS-DOS, all zeroed storage is cleared,
# the program's own answers to Ctrl-C and to critical disk errors are put in
# place and dos_main runs.

# The preprocessor of a 32-bit build would read the processor's name as 1.
#undef i386
        .code16
        .section .dos_start, "ax"
        .globl  dos_start
dos_start:
        # Up to the memory check the assembler takes only 8086 instructions.
        .arch   i8086
        # The load image as MS-DOS put it in memory, code and loaded data from
        # CS:0, against the two sums that the build wrote into its last four
        # bytes, before anything else runs: every later instruction and
        # constant is then the one the build made, so damage to the program
        # is refused before it can run. Neither the stack nor a data segment
        # is used until the image is proven. Damage that reached the image
        # has as a rule spared the header, so the refusal may use the start
        # stack that the header gave.
        movw    %cs, %ax
        movw    %ax, %ds
        cld
        xorw    %si, %si
        xorw    %bx, %bx                # the sum of the words
        xorw    %dx, %dx                # the sum of those running sums
        movw    $image_sum_words, %cx
3:
        lodsw
        addw    %ax, %bx
        addw    %bx, %dx
        loop    3b
        cmpw    %bx, (%si)
        jne     dos_refuse_damaged
        cmpw    %dx, 2(%si)
        je      4f
# The refusal of a damaged program: the text and status of an unreadable
# package. The text stands three times, so that damage to one copy leaves
# one that is whole: the first if the first two agree, else the third.
dos_refuse_damaged:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    $unreadable, %si
        movw    $unreadable + UNREADABLE_LENGTH, %di
        movw    $UNREADABLE_LENGTH, %cx
        repe cmpsb
        movw    $unreadable, %dx
        je      5f
        movw    $unreadable + 2 * UNREADABLE_LENGTH, %dx
5:
        movw    $UNREADABLE_LENGTH, %cx
        movw    $2, %bx
        movw    $0x4000, %ax
        int     $0x21
        movw    $0x4C02, %ax
        int     $0x21
unreadable:
        .rept   3
        .ascii  "\r\n\r\nUnable to Open Update File ... Aborting Update ...\r\n"
        .endr
        UNREADABLE_LENGTH = (. - unreadable) / 3
4:
        # The header may be the damaged part, so the start stack is set from
        # the proven image, not taken from it; DS goes back to the PSP.
        movw    %cs, %ax
        addw    $code_paragraphs, %ax
        movw    %ax, %ss
        movw    $start_stack_top, %sp
        movw    %es, %ax
        movw    %ax, %ds
        # The rest of the start, which runs only with the image proven (the
        # tests find it by this name).
        .globl  dos_start_checked
dos_start_checked:
        # The start stack lies within the header's minimum allocation, which
        # MS-DOS always gives, so the flags tests may push onto it.
        pushfw                          # the flags as MS-DOS handed them over
        # An 8086, 8088 or 80186 keeps FLAGS bits 12-15 set whatever is
        # loaded into them.
        xorw    %ax, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
#if VEYRAND_DOS_FLAGS_AS_ON == 8086
        # A test build: the flags read back as an 8086 gives them.
        orw     $0xF000, %ax
#endif
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      1f
        # A 286 in real mode keeps bits 12-14 (IOPL and NT) clear.
        movw    $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
#if VEYRAND_DOS_FLAGS_AS_ON == 286
        # A test build: the flags read back as a 286 gives them.
        andw    $0x0FFF, %ax
#endif
        testw   $0x7000, %ax
        jnz     2f
1:
        popfw
        movw    $old_processor, %dx
        movw    $old_processor_end - old_processor, %cx
        jmp     refuse_start
2:
        popfw
        .arch   i386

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
        call    take_interrupts
        xorl    %eax, %eax
        xorl    %ebx, %ebx
        xorl    %ecx, %ecx
        xorl    %edx, %edx
        xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %ebp, %ebp
        calll   dos_main

# Points INT 23h and INT 24h at our handlers. MS-DOS saved the previous
# vectors in the PSP when it started us and puts them back when we end, so
# they are never restored here.
#
# Ctrl-C and Ctrl-Break are ignored for the whole run. An update takes
# seconds to minutes, and stopping it half-way, between an installed file
# being moved aside and its new version being put in place, helps nobody;
# a run cut off all the same, as by a power failure, is what a rerun
# completes. Ctrl-Break needs no INT 1Bh handler of ours: MS-DOS's own turns
# it into INT 23h at its next check, which lands here.
#
# A critical error (a write-protected or missing disk, a drive not ready)
# would otherwise ask "Abort, Retry, Fail?", and Abort would end the run on
# the spot, past every file it had still to put back. Answering Fail makes
# the call return its error, as any failed call does, and the run carries
# on with it. Where MS-DOS allows no Fail for an error it ends the run as
# Abort would; retrying without end, or ignoring the error and losing what
# was written, would be worse. MS-DOS knows Fail from 3.0 on; before that
# its own handler stays.
take_interrupts:
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $dos_break_handler, %dx
        movw    $0x2523, %ax
        int     $0x21
        movw    $0x3000, %ax
        int     $0x21
        cmpb    $3, %al
        jb      1f
        movw    $dos_critical_error_handler, %dx
        movw    $0x2524, %ax
        int     $0x21
1:
        popw    %ds
        ret

# MS-DOS carries on with the call it was in when it found Ctrl-C.
        .globl  dos_break_handler
dos_break_handler:
        iret

# MS-DOS calls it on its own stack with the error in AH and DI; the answer
# in AL is 3, Fail, whatever the error.
        .globl  dos_critical_error_handler
dos_critical_error_handler:
        movb    $3, %al
        iret

# Both refusals need no stack of their own beyond the interrupt's frame and
# no data segment: the texts stand in the code segment, and the assembler
# takes only 8086 instructions here.
        .arch   i8086
        .globl  dos_start_failure
dos_start_failure:
        movw    $not_enough_memory, %dx
        movw    $not_enough_memory_end - not_enough_memory, %cx
# Writes CX bytes at CS:DX to standard error and ends with status 3.
refuse_start:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    $0x4000, %ax
        movw    $2, %bx
        int     $0x21
        movw    $0x4C03, %ax
        int     $0x21
not_enough_memory:
        .ascii  "Not enough memory to install!\r\n"
not_enough_memory_end:
old_processor:
        .ascii  "This update needs an 80386 or later processor.\r\n"
old_processor_end:
        .arch   i386

        .bss
        .globl  dos_psp_segment
        .balign 2
dos_psp_segment:
        .skip   2

        .section .note.GNU-stack, "", @progbits
