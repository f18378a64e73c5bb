| The code of a boot sector, at offset 0x1E after the branch and the BIOS
| parameter block: leaves its mark and the address it runs at in the
| mailbox, then returns to the loader.
        .text
        .equ    MB, 0x800
code:
        move.l  #0xB0075EC7,(MB+20).w
        lea     code(pc),a0
        move.l  a0,(MB+24).w
        rts
