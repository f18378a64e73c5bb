| The first run loads known registers and halts the processor with a double
| fault (an address error whose frame goes to an odd stack). The MFP's AER
| survives the machine reset that follows, so the second run sees its mark
| and counts vertical blanks instead.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        movem.w (MFP+0x02).w,d0
        tst.b   d0
        bne.s   second
        MFPSET  0x03,1
        moveq   #0x10,d0
        moveq   #0x11,d1
        moveq   #0x12,d2
        moveq   #0x13,d3
        moveq   #0x14,d4
        moveq   #0x15,d5
        moveq   #0x16,d6
        moveq   #-1,d7
        lea     0x1000.w,a0
        lea     0x1100.w,a1
        lea     0x1200.w,a2
        lea     0x1300.w,a3
        lea     0x1400.w,a4
        lea     0x1500.w,a5
        lea     0x1600.w,a6
        lea     0x7001.w,sp
        tst.w   0x1.w
idle1:  bra.s   idle1

second:
        VECTOR  0x70,vbl
        move.w  #0x2300,sr
idle2:  bra.s   idle2

vbl:    addq.l  #1,0x466.w
        rte
