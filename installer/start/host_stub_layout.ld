/* The host stub's layout, added to the linker's own script. With the
   program's headers and code in one segment from the file's first byte
   (-z noseparate-code), the entry's own section comes right behind the
   headers: a stub cut anywhere behind it still starts, and the entry
   refuses a file shorter than its load image before anything else runs.
   The writable segment's file part ends on a page boundary, so that the
   kernel zeroes no part of a page of the file before the program runs: a
   page past a cut file's end would fail the start itself (4096 is the x86-64
   page size). The compilers' names in .comment are no part of the
   program, and a stub is as small as it can be. */
SECTIONS
{
  .veyrand_entry : { KEEP (*(.veyrand_entry)) }
}
INSERT BEFORE .init;

SECTIONS
{
  .veyrand_data_end : { BYTE (0); . = ALIGN (4096); }
}
INSERT AFTER .data1;

SECTIONS
{
  /DISCARD/ : { *(.comment) }
}
INSERT AFTER .veyrand_data_end;
