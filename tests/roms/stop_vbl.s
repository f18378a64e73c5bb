| Waits for every vertical blank with STOP at interrupt level 3.
| Mailbox: +0 times the processor went on after STOP.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        VECTOR  0x70,vbl
wait:   stop    #0x2300
        addq.l  #1,(MB+0).w
        bra.s   wait

vbl:    addq.l  #1,0x466.w
        rte
