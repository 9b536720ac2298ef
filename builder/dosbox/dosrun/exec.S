# Running a child program from the test helper. MS-DOS hands back only the
# 16-bit registers, and the child's 32-bit code leaves the upper halves of
# the parent's registers changed, so both calls save the 32-bit registers
# and the segment registers around the child.
        .code16
        .text

# uint16_t dos_exec(const char* program, ExecBlock* block): load and run
# (4B00h); 0 when the child ran, else the MS-DOS error code.
        .globl  dos_exec
dos_exec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %ss, %cs:parent_ss
        movl    %esp, %cs:parent_esp
        movl    24(%esp), %edx
        movl    28(%esp), %ebx
        movw    $0x4B00, %ax
        int     $0x21
        jc      1f
        xorw    %ax, %ax
1:      cli
        movw    %cs:parent_ss, %ss
        movl    %cs:parent_esp, %esp
        sti
        jmp     exec_done

# uint16_t dos_exec_with_environment(const char* program, ExecBlock* block,
# uint16_t environment): load without running (4B01h), give the child the
# environment block of that segment (with the program path behind it), then
# start the child; its end comes back to child_ended through the
# termination address in its PSP.
        .globl  dos_exec_with_environment
dos_exec_with_environment:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %ss, %cs:parent_ss
        movl    %esp, %cs:parent_esp
        movw    32(%esp), %ax
        movw    %ax, %cs:child_environment
        movl    24(%esp), %edx
        movl    28(%esp), %ebx
        movw    $0x4B01, %ax
        int     $0x21
        jc      exec_done
        movl    %cs:parent_esp, %esp
        movl    28(%esp), %esi
        movl    0x0E(%esi), %eax        # the child's SS:SP
        movl    %eax, %cs:child_sssp
        movl    0x12(%esi), %eax        # the child's CS:IP
        movl    %eax, %cs:child_csip
        movb    $0x62, %ah              # the loaded child is the current process
        int     $0x21
        movw    %bx, %es
        movw    %cs:child_environment, %ax
        movw    %ax, %es:0x2C
        movw    $child_ended, %es:0x0A
        movw    %cs, %es:0x0C
        movw    %bx, %ds
        cli
        movw    %cs:child_sssp+2, %ss
        movw    %cs:child_sssp, %sp
        sti
        popw    %ax                     # the child's initial AX
        ljmpw   *%cs:child_csip

child_ended:
        cli
        movw    %cs:parent_ss, %ss
        movl    %cs:parent_esp, %esp
        sti
        xorw    %ax, %ax

exec_done:
        cld
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        movzwl  %ax, %eax
        retl

# The parent's stack and the child's entry, kept in the code segment since
# no register can be trusted when the child has ended.
parent_ss:      .word   0
parent_esp:     .long   0
child_environment: .word 0
child_sssp:     .long   0
child_csip:     .long   0

        .section .note.GNU-stack, "", @progbits
