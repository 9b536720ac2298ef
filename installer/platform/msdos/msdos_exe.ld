/* An MS-DOS MZ executable in the small model, header written here: one code
   segment, then one data segment (constants, data, zeroed storage, and the
   stack at its top) at offset 0 of a segment of its own. Neither needs a
   relocation: the code addresses data by offsets from DS, and MS-DOS sets
   SS from the header, from which the start-up sets DS and ES. */
/* Linked as ELF so that unused sections can be dropped, then copied out as
   the bytes from the header's load address on. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(dos_start)

HEADER_SIZE = 32;
STACK_SIZE = 4096;
/* The header asks MS-DOS only for a small start stack above the loaded
   data, and for all the memory there is at most: with less memory than the
   data segment needs, the program still starts, and its start-up, not the
   loader, says so and ends with its own message and status. */
START_STACK_SIZE = 256;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                           /* "MZ" */
        SHORT(image_size % 512)                 /* bytes in the last page */
        SHORT((image_size + 511) / 512)         /* pages of the load image */
        SHORT(0)                                /* relocations */
        SHORT(HEADER_SIZE / 16)                 /* header paragraphs */
        SHORT(START_STACK_SIZE / 16)            /* minimum: the start stack */
        SHORT(0xFFFF)                           /* maximum: all there is */
        SHORT(code_size / 16)                   /* SS: the data segment */
        SHORT(start_stack_top)                  /* SP */
        SHORT(0)                                /* checksum */
        SHORT(dos_start)                        /* IP */
        SHORT(0)                                /* CS */
        SHORT(0x1C)                             /* relocation table */
        SHORT(0)                                /* overlay */
        LONG(0)
    }

    .text 0 : AT(HEADER_SIZE)
    {
        KEEP(*(.dos_start))
        *(.text .text.*)
        . = ALIGN(16);
    }
    code_size = SIZEOF(.text);
    /* Where the data segment stands from the code segment, for a handler
       that cannot trust DS. */
    code_paragraphs = code_size / 16;

    .data 0 : AT(HEADER_SIZE + code_size)
    {
        /* Offset 0 holds nothing, so no object has the null address. */
        LONG(0) LONG(0) LONG(0) LONG(0)
        *(.rodata .rodata.*)
        *(.data .data.*)
        /* The last four bytes of the load image, up to a paragraph's end:
           the two sums that the start-up checks the image in memory
           against, written there after the link (cmake/dos_image_sum.cpp). */
        . = ALIGN(. + 4, 16) - 4;
        image_sum = .;
        LONG(0)
    }
    data_image_size = SIZEOF(.data);
    /* The words that the sums cover: all of the load image before them. */
    image_sum_words = (code_size + image_sum) / 2;
    start_stack_top = data_image_size + START_STACK_SIZE;
    image_size = HEADER_SIZE + code_size + data_image_size;

    .bss data_image_size (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __bss_size = __bss_end - __bss_start;
    static_data_size = __bss_end;
    /* The data segment in paragraphs: static data and stack, rounded down,
       plus one. */
    needed_paragraphs = (static_data_size + STACK_SIZE) / 16 + 1;

    /* Tables of position-independent or dynamic code, which have no place
       in a DOS program: they must stay empty. */
    .got_and_plt 0 (NOLOAD) : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) *(.rel.*) }

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.ctors*) }
}

ASSERT(SIZEOF(.got_and_plt) == 0, "position-independent or dynamic code in a DOS program")
ASSERT(code_size <= 0x10000, "the code does not fit in one 64 KiB segment")
ASSERT(code_size + data_image_size <= 0x10000,
       "the start-up's check does not reach the whole load image from CS")
ASSERT(static_data_size + STACK_SIZE <= 0x10000,
       "static data and the stack do not fit in one 64 KiB segment")
