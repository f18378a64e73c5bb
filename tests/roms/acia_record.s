| Records every byte the keyboard ACIA receives, polling its status, and
| shows the first 200 of them on the screen so that a test that only sees
| the window can read them too.
| Mailbox: +0 0x600D once set up; +4 the count of bytes received (it goes on
| counting past the record's capacity). The bytes: from RECORD on.
| Screen (low resolution, at SCREEN): byte i on lines 2 (i % 100) and the
| one below, in the column of i / 100 (80 bytes of a line apart, 128
| pixels); its bits from bit 7 on as eight
| 16-pixel groups, colour 1 for a set bit, then a ninth group in colour 2
| that marks the byte as received. Colour 0 black, 1 white, 2 red.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .equ    SCREEN, 0x070000
        .equ    RECORD, 0x1000
        .equ    CAPACITY, 0x4000
        .equ    SHOWN, 200
        .equ    ACIACTL, 0xFFFFFC00
        .equ    ACIADATA, 0xFFFFFC02

start:  lea     0x7000.w,sp
        move.w  #0x2700,sr
        move.b  #2,0xFFFF820A.w
        move.b  #(SCREEN >> 16) & 0xFF,0xFFFF8201.w
        move.b  #(SCREEN >> 8) & 0xFF,0xFFFF8203.w
        move.b  #0,0xFFFF8260.w
        move.w  #0x000,0xFFFF8240.w
        move.w  #0x777,0xFFFF8242.w
        move.w  #0x700,0xFFFF8244.w
        lea     SCREEN,a0
        move.w  #7999,d0
1:      clr.l   (a0)+
        dbra    d0,1b
        clr.l   (MB+4).w
        | Master reset, then divide by 64, 8 bits, no parity, 1 stop bit.
        move.b  #0x03,ACIACTL.w
        move.b  #0x96,ACIACTL.w
        move.l  #0x600D,(MB+0).w

wait:   btst    #0,ACIACTL.w
        beq.s   wait
        move.b  ACIADATA.w,d0
        move.l  (MB+4).w,d1
        addq.l  #1,(MB+4).w
        cmp.l   #CAPACITY,d1
        bcc.s   wait
        lea     RECORD.w,a0
        move.b  d0,0(a0,d1.l)
        cmp.l   #SHOWN,d1
        bcc.s   wait
        | The line (remainder) and the column (quotient) of byte d1.
        move.l  d1,d2
        divu    #100,d2
        move.l  d2,d3
        swap    d3
        mulu    #320,d3
        lea     SCREEN,a1
        add.l   d3,a1
        mulu    #80,d2
        add.l   d2,a1
        moveq   #7,d4
2:      btst    d4,d0
        sne     d5
        ext.w   d5
        move.w  d5,(a1)
        move.w  d5,160(a1)
        addq.l  #8,a1
        dbra    d4,2b
        move.w  #0xFFFF,2(a1)
        move.w  #0xFFFF,162(a1)
        bra.s   wait
