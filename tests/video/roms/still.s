| A still picture on an idle machine: the low-resolution pattern drawn once,
| then the processor waits in STOP for every VBL, whose handler only counts.
| Mailbox: +0 VBLs.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
start:  PROLOGUE
        PALETTE16
        SCREENAT SCREEN
        FILL_SCREEN SCREEN, 0
        VECTOR  0x70,vbl
wait:   stop    #0x2300
        bra.s   wait

vbl:    addq.l  #1,(MB+0).w
        rte

        COLOURS
