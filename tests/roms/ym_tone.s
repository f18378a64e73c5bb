| A steady tone on the YM2149's channel A: tone period 228 (about 550 Hz
| from the 2 MHz sound clock), full volume, every other output off, in a
| 50 Hz picture. The registers are written again at every vertical blank,
| so the tone is there whatever became of the first frame's writes.
| Built with ONCE defined, the program writes them only once, in its very
| first instructions after the reset, and never again.
| Mailbox: +0 vertical blanks seen.
        .equ    RESET_PC, start
        .equ    YM_SELECT, 0xFFFF8800
        .equ    YM_DATA, 0xFFFF8802
        .equ    SYNC_MODE, 0xFFFF820A
        .include "rom_header.inc"

        .macro  YMSET reg, value
        move.b  #\reg,(YM_SELECT).w
        move.b  #\value,(YM_DATA).w
        .endm

        .macro  TONE
        YMSET   0,228
        YMSET   1,0
        YMSET   7,0x3E
        YMSET   8,15
        .endm

start:
        .ifdef  ONCE
        TONE
        .endif
        lea     0x7000.w,sp
        move.b  #2,(SYNC_MODE).w
        VECTOR  0x70,vbl
wait:   stop    #0x2300
        bra.s   wait

vbl:
        .ifndef ONCE
        TONE
        .endif
        addq.l  #1,(MB+0).w
        rte
