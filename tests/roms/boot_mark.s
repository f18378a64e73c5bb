| Leaves a mark and its own address in the mailbox, then idles: shows that
| the image was recognised, mapped at its header's base and started there.
| Mailbox: +0 the mark 0x0B007ED0, +4 the address the code runs at.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        move.l  #0x0B007ED0,(MB+0).w
        lea     start(pc),a0
        move.l  a0,(MB+4).w
idle:   bra.s   idle
