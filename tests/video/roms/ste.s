| STE video features, one per MODE: 1 line offset (8 words) over lines 176
| bytes apart; 2 the base's low byte (0x20); 3 a counter write from a
| timer-B handler after 100 lines to a second picture at 0x060000; 4 blitter
| fill and copy into an empty screen.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
        .equ    SECOND, 0x060000
start:  PROLOGUE
        PALETTE16
        SCREENAT SCREEN
        .if MODE == 1
        | 0xFFFF (colour 15) in the 16 bytes after every line, which the
        | line offset skips.
        lea     SCREEN,a0
        move.w  #200*176/2-1,d0
1:      move.w  #0xFFFF,(a0)+
        dbra    d0,1b
        lea     SCREEN,a0
        move.w  #200,d4
        move.w  #176,d5
        moveq   #0,d7
        FILL_LOW
        move.b  #8,LINEOFS.w
        .endif
        .if MODE == 2
        lea     SCREEN,a0
        moveq   #15,d0
1:      move.w  #0xFFFF,(a0)+
        dbra    d0,1b
        FILL_SCREEN SCREEN+0x20,0
        move.b  #0x20,VBASEL.w
        .endif
        .if MODE == 3
        FILL_SCREEN SCREEN,0
        FILL_SCREEN SECOND,7
        TIMERB_EVERY 100,timerb
        .endif
        .if MODE == 4
        | The source picture, 40 lines of the pattern.
        lea     SECOND,a0
        move.w  #40,d4
        move.w  #160,d5
        moveq   #0,d7
        FILL_LOW
        lea     BLITTER.w,a5
        | Fill: lines 20-59, chunks 2-5, every plane all ones (colour 15).
        move.w  #0xFFFF,d0
        move.w  d0,0x28(a5)
        move.w  d0,0x2a(a5)
        move.w  d0,0x2c(a5)
        move.w  #2,0x2e(a5)
        move.w  #160-30,0x30(a5)
        move.l  #SCREEN+20*160+2*8,0x32(a5)
        move.w  #16,0x36(a5)
        move.w  #40,0x38(a5)
        move.b  #0,0x3a(a5)             | HOP: all ones
        move.b  #15,0x3b(a5)            | OP: all ones
        move.b  #0x80,0x3c(a5)          | busy: the blit runs now
        | Copy: the 40 source lines, chunks 0-4, to lines 100-139, chunks 10-14.
        move.w  #2,0x20(a5)
        move.w  #160-38,0x22(a5)
        move.l  #SECOND,0x24(a5)
        move.w  #160-38,0x30(a5)
        move.l  #SCREEN+100*160+10*8,0x32(a5)
        move.w  #20,0x36(a5)
        move.w  #40,0x38(a5)
        move.b  #2,0x3a(a5)             | HOP: source
        move.b  #3,0x3b(a5)             | OP: source
        move.b  #0x80,0x3c(a5)
        | Masked fill of one chunk on lines 150-159: plane 0 through end mask
        | 1, planes 1 and 2 through mask 2, plane 3 through mask 3.
        move.w  #0xF0F0,0x28(a5)
        move.w  #0x0F0F,0x2c(a5)
        move.w  #160-6,0x30(a5)
        move.l  #SCREEN+150*160+15*8,0x32(a5)
        move.w  #4,0x36(a5)
        move.w  #10,0x38(a5)
        move.b  #0,0x3a(a5)
        move.b  #15,0x3b(a5)
        move.b  #0x80,0x3c(a5)
        move.b  0x3c(a5),(MB+4).w       | busy is clear once the write returns
        .endif
        VECTOR  0x70,vbl
        move.l  #0x600D,(MB+0).w
idle:   stop    #0x2300
        bra.s   idle

vbl:    addq.l  #1,0x466.w
        rte

        .if MODE == 3
| After line 100 the picture goes on from the second one's first line.
timerb: move.b  #(SECOND >> 16) & 0xFF,VCOUNTH.w
        move.b  #(SECOND >> 8) & 0xFF,VCOUNTM.w
        move.b  #SECOND & 0xFF,VCOUNTL.w
        rte
        .endif

        COLOURS
