| Timer D as the operating system programs it for the serial port's baud
| rate (divisor 4, data 1, its interrupt disabled), beside an enabled timer C
| at 200 Hz and timer A at /16 data 100, with the vertical blank counted.
| The main loop waits in STOP, as an idle desktop does; after each
| interrupt it reads timer D's counter, sums what it reads and computes a bit;
| after 100 timer C interrupts timer D gets data 155, so that later reads
| move. Every timer C interrupt records timer D's counter and the loop count.
| Mailbox: +0 loops, +4 sum of timer D reads, +8 timer C interrupts,
| +12 timer A interrupts, +16 VBLs, +20 sum of timer D reads in timer C,
| +24 sum of loop counts seen by timer C, +28 timer D read in the last VBL,
| +32 the main loop's running result. The picture is a plain one from
| 0x78000, as still as a desktop nobody touches.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        move.b  #0x07,(0xFFFF8201).w    | video base 0x78000
        move.b  #0x80,(0xFFFF8203).w
        VECTOR  0x114,timer_c
        VECTOR  0x134,timer_a
        VECTOR  0x70,vbl
        move.b  #0x48,(MFP+0x17).w      | vectors from 0x40, software end of interrupt
        move.b  #1,(MFP+0x25).w         | TDDR
        move.b  #192,(MFP+0x23).w       | TCDR
        move.b  #0x51,(MFP+0x1d).w      | C /64, D /4
        move.b  #100,(MFP+0x1f).w       | TADR
        move.b  #3,(MFP+0x19).w         | A /16
        move.b  #0x20,(MFP+0x07).w      | IERA: timer A
        move.b  #0x20,(MFP+0x13).w
        move.b  #0x20,(MFP+0x09).w      | IERB: timer C only, not D
        move.b  #0x20,(MFP+0x15).w
        move.w  #0x2300,sr
        moveq   #0,d7
loop:   stop    #0x2300                 | idle, as a desktop waits for events
        moveq   #0,d0
        move.b  (MFP+0x25).w,d0
        add.l   d0,(MB+4).w
        addq.l  #1,d7
        move.l  d7,(MB+0).w
        moveq   #31,d5
work:   add.l   d5,d6
        rol.l   #3,d6
        eor.l   d7,d6
        dbra    d5,work
        move.l  d6,(MB+32).w
        bra.s   loop

timer_c:
        movem.l d0-d1,-(sp)
        moveq   #0,d0
        move.b  (MFP+0x25).w,d0
        add.l   d0,(MB+20).w
        add.l   d7,(MB+24).w
        addq.l  #1,(MB+8).w
        cmpi.l  #100,(MB+8).w
        bne.s   1f
        move.b  #155,(MFP+0x25).w
1:      bclr    #5,(MFP+0x11).w         | ISRB: end of timer C's interrupt
        movem.l (sp)+,d0-d1
        rte

timer_a:
        addq.l  #1,(MB+12).w
        bclr    #5,(MFP+0x0f).w         | ISRA
        rte

vbl:    move.l  d0,-(sp)
        moveq   #0,d0
        move.b  (MFP+0x25).w,d0
        move.l  d0,(MB+28).w
        addq.l  #1,(MB+16).w
        move.l  (sp)+,d0
        rte
