| The four MFP timers: B counts displayed lines (event-count mode, one
| interrupt per line), A, C and D run in delay mode:
|   A: /200, data 96  -> 128 Hz
|   C: /64,  data 192 -> 200 Hz
|   D: /10,  data 256 -> 960 Hz
| Vectors from 0x40, automatic end of interrupt; the blanks have no handler
| and stay masked.
| Mailbox: +0 timer A, +4 timer B, +8 timer C, +12 timer D interrupts.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        VECTOR  0x134,timer_a
        VECTOR  0x120,timer_b
        VECTOR  0x114,timer_c
        VECTOR  0x110,timer_d
        st      (0xFFFF820A).w          | 50 Hz: 200 displayed lines
        MFPSET  0x17,0x40
        MFPSET  0x21,1
        MFPSET  0x1b,8
        MFPSET  0x1f,96
        MFPSET  0x19,7
        MFPSET  0x23,-64
        MFPSET  0x25,0
        MFPSET  0x1d,0x52
        MFPSET  0x07,0x21
        MFPSET  0x13,0x21
        MFPSET  0x09,0x30
        MFPSET  0x15,0x30
        move.w  #0x2500,sr              | the blanks stay masked, the MFP's level 6 does not
idle:   bra.s   idle

timer_a: addq.l #1,(MB+0).w
        rte
timer_b: addq.l #1,(MB+4).w
        rte
timer_c: addq.l #1,(MB+8).w
        rte
timer_d: addq.l #1,(MB+12).w
        rte
