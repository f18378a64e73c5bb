| Draws every frame: after each VBL the main loop redraws the 200 lines of
| the low-resolution pattern moved on by one pixel, 32 bytes per MOVEM.
| Mailbox: +0 frames drawn.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
start:  PROLOGUE
        PALETTE16
        SCREENAT SCREEN
        VECTOR  0x70,vbl
        moveq   #0,d7
frame:  stop    #0x2300
        lea     SCREEN,a0
        move.w  #199,d6
        move.w  d7,d5
line:   move.w  #0x5555,d0
        rol.w   d5,d0
        swap    d0
        move.w  #0x3333,d0
        rol.w   d5,d0
        move.w  #0x0F0F,d1
        rol.w   d5,d1
        swap    d1
        move.w  #0x00FF,d1
        rol.w   d5,d1
        move.l  d0,d2
        move.l  d1,d3
        move.l  d0,a1
        move.l  d1,a2
        move.l  d0,a3
        move.l  d1,a4
        movem.l d0-d3/a1-a4,(a0)
        movem.l d0-d3/a1-a4,32(a0)
        movem.l d0-d3/a1-a4,64(a0)
        movem.l d0-d3/a1-a4,96(a0)
        movem.l d0-d3/a1-a4,128(a0)
        lea     160(a0),a0
        addq.w  #1,d5
        dbra    d6,line
        addq.w  #1,d7
        addq.l  #1,(MB+0).w
        bra     frame

vbl:    addq.l  #1,0x466.w
        rte

        COLOURS
