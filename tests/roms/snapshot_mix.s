| A busy machine for the snapshot tests: three MFP timers interrupt at their
| rates, and the main loop steps a seeded 32-bit LFSR, scatters its values over
| 16 KB of RAM from 0x10000, into palette entry 1 and into YM registers 0-7.
| Mailbox: +0 loop turns, +4 timer A, +8 timer C, +12 timer D interrupts.
        .equ    RESET_PC, start
        .equ    SEED, 0x1D872B41
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        VECTOR  0x134,timer_a
        VECTOR  0x114,timer_c
        VECTOR  0x110,timer_d
        MFPSET  0x17,0x40
        MFPSET  0x1f,96
        MFPSET  0x19,7
        MFPSET  0x23,-64
        MFPSET  0x25,0
        MFPSET  0x1d,0x52
        MFPSET  0x07,0x20
        MFPSET  0x13,0x20
        MFPSET  0x09,0x30
        MFPSET  0x15,0x30
        move.w  #0x2500,sr
        move.l  #SEED,d7
        lea     0x10000,a1
loop:   lsr.l   #1,d7
        bcc.s   1f
        eori.l  #0xA3000000,d7
1:      move.w  d7,d1
        andi.w  #0x3FFE,d1
        move.w  d7,(a1,d1.w)
        move.w  d7,(0xFFFF8242).w
        move.w  d7,d2
        andi.w  #7,d2
        move.b  d2,(0xFFFF8800).w
        move.b  d7,(0xFFFF8802).w
        addq.l  #1,(MB+0).w
        bra.s   loop

timer_a: addq.l #1,(MB+4).w
        rte
timer_c: addq.l #1,(MB+8).w
        rte
timer_d: addq.l #1,(MB+12).w
        rte
