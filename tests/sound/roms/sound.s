| A tone through the YM2149 and a sample loop through the STE DMA sound.
| The YM plays tone A at period 284 (441 Hz) alone at volume 15. The DMA
| sound loops 100 stereo frames at the 160-cycle period: the left channel is
| silent (its Microwire volume 0), the right one +100 for 50 frames and -100
| for 50. Timer A counts the loop's ends. The program first waits a few
| frames: the frame of a reset drops its sound chips' writes.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .equ    YM, 0xFFFF8800
        .equ    DMA, 0xFFFF8900
        .equ    TACR, 0xFFFFFA19
        .equ    TADR, 0xFFFFFA1F
        .equ    BUF, 0x010000
start:  lea     0x7000.w,sp
        move.w  #0x2700,sr
        move.l  #40000,d0
0:      subq.l  #1,d0
        bne.s   0b
        lea     YM.w,a0
        move.b  #0,(a0)
        move.b  #0x1C,2(a0)
        move.b  #1,(a0)
        move.b  #0x01,2(a0)
        move.b  #7,(a0)
        move.b  #0x3E,2(a0)
        move.b  #8,(a0)
        move.b  #15,2(a0)

        lea     BUF,a1
        moveq   #49,d0
1:      move.b  #0,(a1)+
        move.b  #100,(a1)+
        dbra    d0,1b
        moveq   #49,d0
2:      move.b  #0,(a1)+
        move.b  #-100,(a1)+
        dbra    d0,2b

        lea     DMA.w,a2
        move.w  #0x07FF,0x24(a2)
        move.w  #0x0540,0x22(a2)
        move.b  #0x01,0x03(a2)
        move.b  #0x00,0x05(a2)
        move.b  #0x00,0x07(a2)
        move.b  #0x01,0x0f(a2)
        move.b  #0x00,0x11(a2)
        move.b  #0xC8,0x13(a2)
        move.b  #0x03,0x21(a2)
        move.b  #200,TADR.w
        move.b  #0x08,TACR.w
        move.b  #0x03,0x01(a2)
        move.l  #0x600D,MB.w
3:      bra.s   3b
