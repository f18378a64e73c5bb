/* A flat binary for bench-cpu, run from 0x1000. */
OUTPUT_FORMAT("elf32-m68k")
SECTIONS
{
  . = 0x1000;
  .text : { *(.text) }
  /DISCARD/ : { *(.data) *(.bss) *(.comment) *(.note*) }
}
