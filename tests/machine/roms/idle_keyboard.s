| An idle machine in STOP that talks to the keyboard processor: every
| vertical blank asks it for its status (an eight-byte reply), and every
| byte comes in through the ACIA's interrupt while the processor waits.
| Timer A interrupts fast, and on every other frame its handler stops it
| and leaves its channel in service until the next vertical blank, so that
| the bytes that come in meanwhile are held back while no other channel is;
| timer D underflows fast with its interrupt off, as the operating system
| runs it for the serial port.
| Mailbox: +0 wake-ups, +4 bytes received, +8 a hash of them and of the
| wake-up count each came at, +12 timer A interrupts, +16 VBLs, +20 timer D
| reads summed.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .equ    ACIACTL, 0xFFFFFC00
        .equ    ACIADATA, 0xFFFFFC02
start:
        lea     0x7000.w,sp
        move.b  #0x07,(0xFFFF8201).w    | video base 0x78000
        move.b  #0x80,(0xFFFF8203).w
        VECTOR  0x70,vbl
        VECTOR  0x118,acia
        VECTOR  0x134,timer_a
        | Master reset, then divide by 64, 8 bits, 1 stop bit, receive interrupt.
        move.b  #0x03,ACIACTL.w
        move.b  #0x96,ACIACTL.w
        move.b  #0x48,(MFP+0x17).w      | vectors from 0x40, software end of interrupt
        move.b  #1,(MFP+0x25).w         | TDDR
        move.b  #0x01,(MFP+0x1d).w      | D /4
        move.b  #41,(MFP+0x1f).w        | TADR
        move.b  #3,(MFP+0x19).w         | A /16
        move.b  #0x20,(MFP+0x07).w      | IERA: timer A
        move.b  #0x20,(MFP+0x13).w
        move.b  #0x40,(MFP+0x09).w      | IERB: the ACIA only, not timer D
        move.b  #0x40,(MFP+0x15).w
        move.w  #0x2300,sr
loop:   stop    #0x2300
        addq.l  #1,(MB+0).w
        moveq   #0,d0
        move.b  (MFP+0x25).w,d0
        add.l   d0,(MB+20).w
        bra.s   loop

acia:   movem.l d0-d1,-(sp)
        move.b  ACIACTL.w,d0
        btst    #0,d0
        beq.s   1f
        moveq   #0,d0
        move.b  ACIADATA.w,d0
        addq.l  #1,(MB+4).w
        move.l  (MB+8).w,d1
        rol.l   #5,d1
        eor.l   d0,d1
        add.l   (MB+0).w,d1
        move.l  d1,(MB+8).w
1:      bclr    #6,(MFP+0x11).w         | ISRB: end of the ACIA's interrupt
        movem.l (sp)+,d0-d1
        rte

timer_a:
        addq.l  #1,(MB+12).w
        btst    #0,(MB+19).w
        bne.s   1f
        bclr    #5,(MFP+0x0f).w         | ISRA, on even frames only
        rte
1:      move.b  #0,(MFP+0x19).w         | stopped until the next VBL
        rte

vbl:    addq.l  #1,(MB+16).w
        bclr    #5,(MFP+0x0f).w         | timer A may have been left in service
        move.b  #3,(MFP+0x19).w         | A /16 again
        btst    #1,ACIACTL.w
        beq.s   1f
        move.b  #0x87,ACIADATA.w        | status inquiry: the mouse's button action
1:      rte
