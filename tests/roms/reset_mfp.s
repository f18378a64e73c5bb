| Sets MFP registers and runs timer A, executes RESET, then reads the
| registers back. The RESET instruction resets the register image but not the
| timers themselves, so timer A's counter still moves.
| Mailbox (low word 0xFF00 + register): +0 AER, +4 DDR, +8 IERA, +12 IMRA,
| +16 VR, +20 TACR, +24 TADR, +28 TADR a while later, +32 1 when done.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        MFPSET  0x03,0x5A
        MFPSET  0x05,0x3C
        MFPSET  0x07,0
        MFPSET  0x13,0x21
        MFPSET  0x17,0x48
        MFPSET  0x1f,100
        MFPSET  0x19,1
        reset
        MFPGET  0x03,0
        MFPGET  0x05,4
        MFPGET  0x07,8
        MFPGET  0x13,12
        MFPGET  0x17,16
        MFPGET  0x19,20
        MFPGET  0x1f,24
        moveq   #50,d1
1:      dbra    d1,1b
        MFPGET  0x1f,28
        addq.l  #1,(MB+32).w
idle:   bra.s   idle
