| Raster bars: an empty low-resolution screen whose colour 0 the timer-B
| handler changes after every displayed line: 0x700 from the VBL, then
| colour word n after the n-th line.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
start:  PROLOGUE
        SCREENAT SCREEN
        lea     PALETTE.w,a6
        moveq   #1,d6
        VECTOR  0x70,vbl
        TIMERB_EVERY 1,timerb
        move.l  #0x600D,(MB+0).w
idle:   stop    #0x2300
        bra.s   idle

vbl:    move.w  #0x700,(a6)
        moveq   #1,d6
        addq.l  #1,0x466.w
        rte

timerb: move.w  d6,(a6)
        addq.w  #1,d6
        rte
