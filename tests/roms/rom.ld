/* A TOS-form ROM image based at 0xFC0000: the header, then the code from
   offset 0x30, where the header's first word branches to. */
OUTPUT_FORMAT("elf32-m68k")
SECTIONS
{
  . = 0xFC0000;
  .header : { KEEP(*(.header)) }
  . = 0xFC0030;
  .text : { *(.text) }
  /DISCARD/ : { *(.data) *(.bss) *(.comment) *(.note*) }
}
