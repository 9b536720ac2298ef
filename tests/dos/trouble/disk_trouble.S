# A test build's INT 21h, in front of MS-DOS's own, that brings the installer
# the two interruptions MS-DOS raises on its own: at the file write that
# trouble_file_write names (counting from 1 over writes to handles 5 and
# up; 0 for none) it raises a critical error as MS-DOS does for a
# write-protected disk, and before every write to standard error it raises
# INT 23h as MS-DOS does when it finds Ctrl-C typed. What MS-DOS would do
# with the handlers' answers follows them: Fail returns the call's error,
# and a return from INT 23h carries on with the call; any other answer ends
# the process, with status 99 after a critical error and 98 after Ctrl-C.
        .code16
        .text

# void trouble_begin(): puts the filter in place until the process ends.
        .globl  trouble_begin
trouble_begin:
        pushl   %ebx
        pushw   %es
        movw    $0x3521, %ax
        int     $0x21
        movw    %bx, %cs:previous_int21
        movw    %es, %cs:previous_int21+2
        # However the process ends, MS-DOS goes on at the PSP's termination
        # address: trouble_ended takes the filter away there first.
        movw    dos_psp_segment, %es
        movl    %es:0x0A, %eax
        movl    %eax, %cs:previous_end
        movw    $trouble_ended, %es:0x0A
        movw    %cs, %es:0x0C
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $int21_filter, %dx
        movw    $0x2521, %ax
        int     $0x21
        popw    %ds
        popw    %es
        popl    %ebx
        retl

# void trouble_end(): MS-DOS's own INT 21h again.
        .globl  trouble_end
trouble_end:
        call    restore_int21
        retl

restore_int21:
        pushfw
        cli
        pushw   %ds
        pushw   %ax
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %cs:previous_int21, %ax
        movw    %ax, 0x21 * 4
        movw    %cs:previous_int21+2, %ax
        movw    %ax, 0x21 * 4 + 2
        popw    %ax
        popw    %ds
        popfw
        ret

trouble_ended:
        call    restore_int21
        ljmpw   *%cs:previous_end

int21_filter:
        cmpb    $0x40, %ah
        jne     pass_on
        cmpw    $2, %bx
        je      break_first
        cmpw    $5, %bx
        jb      pass_on
        incw    %cs:file_writes
        pushw   %ax
        movw    %cs:file_writes, %ax
        cmpw    %cs:trouble_file_write, %ax
        popw    %ax
        je      critical_error
pass_on:
        ljmpw   *%cs:previous_int21

# MS-DOS's own INT 23h handler ends the program (DOSBox's ends a process
# of its own along with it, which the later runs of the batch would not
# survive), so a handler outside our code segment is taken as that end.
break_first:
        pushw   %ds
        pushw   %ax
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %cs, %ax
        cmpw    %ax, 0x23 * 4 + 2
        popw    %ax
        popw    %ds
        jne     ended_by_break
        movw    %sp, %cs:stack_before_break
        int     $0x23
        cmpw    %cs:stack_before_break, %sp
        je      pass_on
ended_by_break:                         # or a far return, which asks for the end
        movw    $0x4C62, %ax
        jmp     pass_on

critical_error:
        pushw   %ax
        pushw   %di
        # AH: a write, in the data area, Fail, Retry and Ignore allowed; AL:
        # drive C:; DI: write-protected.
        movw    $0x3F02, %ax
        xorw    %di, %di
        int     $0x24
        cmpb    $3, %al
        popw    %di
        popw    %ax
        jne     not_failed
        # The error MS-DOS gives a call that the handler failed, with the
        # carry flag set in the flags that IRET takes back.
        movw    $0x53, %ax
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)
        popw    %bp
        iret
not_failed:
        movw    $0x4C63, %ax
        jmp     pass_on

        .globl  trouble_file_write
trouble_file_write:     .word   0
file_writes:            .word   0
stack_before_break:     .word   0
previous_int21:         .long   0
previous_end:           .long   0

        .section .note.GNU-stack, "", @progbits
