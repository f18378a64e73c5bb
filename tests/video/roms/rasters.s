| Raster bars: an empty low-resolution screen whose colour 0 the timer-B
| handler changes after every displayed line: 0x700 from the VBL, then
| colour word n after the n-th line.
| Built with BYTES defined, the handler writes bytes, as border demos end
| their raster chains: 0x0FFF from the VBL (a word), then after the 50th
| displayed line move.b #0 (black), after the 100th move.b #7 to the high
| half (0x0707), after the 150th move.b #0x35 to the low half (0x3535). A
| byte sets the whole colour.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
        .ifdef  BYTES
        .equ    TOP_COLOUR, 0x0FFF
        .else
        .equ    TOP_COLOUR, 0x700
        .endif
start:  PROLOGUE
        SCREENAT SCREEN
        lea     PALETTE.w,a6
        moveq   #1,d6
        VECTOR  0x70,vbl
        TIMERB_EVERY 1,timerb
        move.l  #0x600D,(MB+0).w
idle:   stop    #0x2300
        bra.s   idle

vbl:    move.w  #TOP_COLOUR,(a6)
        moveq   #1,d6
        addq.l  #1,0x466.w
        rte

| d6: the number of this line's interrupt since the VBL.
timerb:
        .ifdef  BYTES
        cmp.w   #50,d6
        bne.s   1f
        move.b  #0,(a6)
1:      cmp.w   #100,d6
        bne.s   2f
        move.b  #7,(a6)
2:      cmp.w   #150,d6
        bne.s   3f
        move.b  #0x35,1(a6)
3:
        .else
        move.w  d6,(a6)
        .endif
        addq.w  #1,d6
        rte
