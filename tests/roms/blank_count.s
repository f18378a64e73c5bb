| Counts vertical blanks in the system's frame counter at 0x466 and
| horizontal blanks in the mailbox, at interrupt level 1.
| Mailbox: +0 HBL count.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        VECTOR  0x70,vbl
        VECTOR  0x68,hbl
        move.w  #0x2100,sr
idle:   bra.s   idle

vbl:    addq.l  #1,0x466.w
        rte
hbl:    addq.l  #1,(MB+0).w
        rte
