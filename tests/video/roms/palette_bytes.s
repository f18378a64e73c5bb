| Colour 0 of an empty screen set by byte writes from the timer-B handler,
| as border demos end their raster chains: 0x0FFF from the VBL (a word),
| then after the 50th displayed line move.b #0 (black), after the 100th
| move.b #7 to the high half (0x0707), after the 150th move.b #0x35 to the
| low half (0x3535). A byte sets the whole colour.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
start:  PROLOGUE
        SCREENAT SCREEN
        lea     PALETTE.w,a6
        moveq   #0,d6
        VECTOR  0x70,vbl
        TIMERB_EVERY 1,timerb
        move.l  #0x600D,(MB+0).w
idle:   stop    #0x2300
        bra.s   idle

vbl:    move.w  #0x0FFF,(a6)
        moveq   #0,d6
        addq.l  #1,0x466.w
        rte

timerb: addq.w  #1,d6
        cmp.w   #50,d6
        bne.s   1f
        move.b  #0,(a6)
1:      cmp.w   #100,d6
        bne.s   2f
        move.b  #7,(a6)
2:      cmp.w   #150,d6
        bne.s   3f
        move.b  #0x35,1(a6)
3:      rte
