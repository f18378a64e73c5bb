| A picture from memory with no processor work after the start: the low
| resolution pattern (x + y) & 15 (RES 0 and 2) or the medium resolution
| pattern (x + y) & 3 (RES 1), 274 lines of it, with the top border opened
| from the VBL handler (TOPOPEN) and the bottom border from a timer-B
| handler after the last line of the closed display (BOTTOMOPEN).
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
        .ifndef RES
        .equ    RES, 0
        .endif
        .ifndef TOPOPEN
        .equ    TOPOPEN, 0
        .endif
        .ifndef BOTTOMOPEN
        .equ    BOTTOMOPEN, 0
        .endif
        | The last line of the display: 200 lines, 229 with the top border open.
        .equ    LASTLINE, 200 + 29 * TOPOPEN

start:  PROLOGUE
        PALETTE16
        SCREENAT SCREEN
        move.b  #RES,SHIFTMD.w
        lea     SCREEN,a0
        move.w  #274,d4
        .if RES == 1
        FILL_MEDIUM
        .else
        move.w  #160,d5
        moveq   #0,d7
        FILL_LOW
        .endif
        VECTOR  0x70,vbl
        .if BOTTOMOPEN
        TIMERB_EVERY LASTLINE,timerb
        .endif
        move.l  #0x600D,(MB+0).w
idle:   stop    #0x2300
        bra.s   idle

| The VBL comes at cycle 80 of the frame. With TOPOPEN the handler waits in
| straight code until line 33, switches to 60 Hz inside the window in which
| the shifter's top border opens and back to 50 Hz after the end of line
| 33's display, where the line's state is taken.
vbl:
        .if TOPOPEN
        .rept   4270
        nop
        .endr
        clr.b   SYNC.w
        .rept   30
        nop
        .endr
        move.b  #2,SYNC.w
        .endif
        .if BOTTOMOPEN
        clr.b   TBCR.w                  | the count starts afresh each frame
        move.b  #LASTLINE,TBDR.w
        move.b  #8,TBCR.w
        .endif
        addq.l  #1,0x466.w
        rte

| After the display's last line: 60 Hz for a moment in the bottom window.
timerb:
        clr.b   SYNC.w
        nop
        nop
        move.b  #2,SYNC.w
        rte

        COLOURS
