/* A TOS-form ROM image based at 0xFC0000 (or at rom_base): the header, then the code from
   offset 0x30, where the header's first word branches to. */
OUTPUT_FORMAT("elf32-m68k")
SECTIONS
{
  /* The base: 0xFC0000 unless the link names another with --defsym. */
  __rom_base = DEFINED(rom_base) ? rom_base : 0xFC0000;
  . = __rom_base;
  .header : { KEEP(*(.header)) }
  . = __rom_base + 0x30;
  .text : { *(.text) }
  /DISCARD/ : { *(.data) *(.bss) *(.comment) *(.note*) }
}
