| Video counter reads at known distances: the VBL handler runs straight code
| to line 64 and there reads the counter's middle and low bytes by turns,
| one read every 12 cycles, 48 in all.
| Mailbox: +0 0x600D once set up; +4 the high byte; +8.. the 48 bytes read.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "video_rom.inc"
start:  PROLOGUE
        SCREENAT SCREEN
        VECTOR  0x70,vbl
        move.l  #0x600D,(MB+0).w
idle:   stop    #0x2300
        bra.s   idle

vbl:    lea     VCOUNTM.w,a1
        lea     VCOUNTL.w,a3
        lea     (MB+8).w,a2
        .rept   8190
        nop
        .endr
        .rept   24
        move.b  (a1),(a2)+
        move.b  (a3),(a2)+
        .endr
        move.b  VCOUNTH.w,(MB+4).w
        addq.l  #1,0x466.w
        rte
