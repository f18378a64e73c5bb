| An idle machine in STOP whose timers keep changing under it: timers A and
| C interrupt, timer D underflows fast with its interrupt off, and timer B
| runs in delay mode with its interrupt off while every interrupt handler
| stops it, reads where it stopped and starts it again with new data. The
| main loop reads timers B and D after each wake-up. Every 64 wake-ups the
| loop waits at level 1 for a while, so that the horizontal blank is taken
| instead of held; on every fourth frame timer A's handler leaves its channel
| in service, holding timer C back until the next vertical blank; every
| eighth frame timer D's interrupt is on at a slower rate.
| Mailbox: +0 wake-ups, +4 sum of timer D reads, +8 sum of timer B reads,
| +12 timer A interrupts, +16 VBLs, +20 sum of timer B's stopped counters,
| +24 a hash of those, +28 timer D interrupts, +32 timer C interrupts,
| +36 HBLs taken, +40 stopped counters that read 0.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        move.b  #0x07,(0xFFFF8201).w    | video base 0x78000
        move.b  #0x80,(0xFFFF8203).w
        VECTOR  0x68,hbl
        VECTOR  0x70,vbl
        VECTOR  0x110,timer_d
        VECTOR  0x114,timer_c
        VECTOR  0x134,timer_a
        move.b  #0x48,(MFP+0x17).w      | vectors from 0x40, software end of interrupt
        move.b  #1,(MFP+0x25).w         | TDDR
        move.b  #97,(MFP+0x23).w        | TCDR
        move.b  #0x51,(MFP+0x1d).w      | C /64, D /4
        move.b  #37,(MFP+0x1f).w        | TADR
        move.b  #3,(MFP+0x19).w         | A /16
        move.b  #200,(MFP+0x21).w       | TBDR
        move.b  #1,(MFP+0x1b).w         | B /4, delay mode
        move.b  #0x20,(MFP+0x07).w      | IERA: timer A, not B
        move.b  #0x20,(MFP+0x13).w
        move.b  #0x20,(MFP+0x09).w      | IERB: timer C only, not D
        move.b  #0x20,(MFP+0x15).w
        move.w  #0x2300,sr
loop:   move.l  (MB+0).w,d1
        btst    #6,d1
        bne.s   1f
        stop    #0x2300
        bra.s   2f
1:      stop    #0x2100
2:      addq.l  #1,(MB+0).w
        moveq   #0,d0
        move.b  (MFP+0x25).w,d0
        add.l   d0,(MB+4).w
        move.b  (MFP+0x21).w,d0
        add.l   d0,(MB+8).w
        bra.s   loop

| Stops timer B, notes its counter, starts it again with data from d1.
restart_b:
        move.b  #0,(MFP+0x1b).w
        moveq   #0,d0
        move.b  (MFP+0x21).w,d0
        add.l   d0,(MB+20).w
        tst.b   d0
        bne.s   1f
        addq.l  #1,(MB+40).w
1:      move.l  (MB+24).w,d2
        rol.l   #5,d2
        eor.l   d0,d2
        move.l  d2,(MB+24).w
        andi.l  #0x7F,d1
        addq.l  #3,d1
        move.b  d1,(MFP+0x21).w
        move.b  #1,(MFP+0x1b).w
        rts

timer_a:
        movem.l d0-d2,-(sp)
        addq.l  #1,(MB+12).w
        move.l  (MB+12).w,d1
        bsr     restart_b
        move.l  (MB+16).w,d0
        andi.b  #3,d0
        bne.s   1f
        btst    #0,(MB+15).w
        bne.s   2f
1:      bclr    #5,(MFP+0x0f).w         | ISRA: end of timer A's interrupt
2:      movem.l (sp)+,d0-d2
        rte

timer_c:
        movem.l d0-d2,-(sp)
        addq.l  #1,(MB+32).w
        move.l  (MB+32).w,d1
        add.l   (MB+0).w,d1
        bsr     restart_b
        bclr    #5,(MFP+0x11).w         | ISRB
        movem.l (sp)+,d0-d2
        rte

timer_d:
        addq.l  #1,(MB+28).w
        bclr    #4,(MFP+0x11).w
        rte

hbl:    addq.l  #1,(MB+36).w
        rte

vbl:    movem.l d0-d2,-(sp)
        addq.l  #1,(MB+16).w
        move.l  (MB+16).w,d1
        add.l   (MB+8).w,d1
        bsr     restart_b
        bclr    #5,(MFP+0x0f).w         | ISRA: timer A may have been left in service
        move.l  (MB+16).w,d0
        andi.b  #7,d0
        bne.s   1f
        move.b  #0x55,(MFP+0x1d).w      | C /64, D /64
        move.b  #20,(MFP+0x25).w
        move.b  #0x30,(MFP+0x09).w      | timer D's interrupt on
        move.b  #0x30,(MFP+0x15).w
        bra.s   2f
1:      cmpi.b  #1,d0
        bne.s   2f
        move.b  #0x20,(MFP+0x09).w      | off again
        move.b  #0x20,(MFP+0x15).w
        move.b  #0x51,(MFP+0x1d).w
        move.b  #1,(MFP+0x25).w
2:      movem.l (sp)+,d0-d2
        rte
