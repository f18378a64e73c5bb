| Four accesses that raise a bus error, in this order: a byte write to an
| unmapped I/O page, a byte read of the STE-only DMA sound page on an ST, a
| word write to the ROM, and a user-mode word read of the vectors (after a
| user-mode byte read there, which is allowed).
| Mailbox: +0 1 when done, +4 bus errors taken, +16... the stacked access
| address of each, +48... the stacked SR of each.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        lea     0x7000.w,sp
        VECTOR  0x8,bus_error
        lea     0x6000.w,a0
        move.l  a0,usp
        lea     (MB+16).w,a4
        lea     (MB+48).w,a3

        lea     1f(pc),a5
        clr.b   0xFF8401
1:      lea     2f(pc),a5
        tst.b   0xFF8901
2:      lea     3f(pc),a5
        clr.w   0xFC0100
3:      lea     4f(pc),a5
        move.w  #0x0700,sr              | user mode; the blanks stay masked
        tst.b   0x4.w
        tst.w   0x4.w
4:      addq.l  #1,(MB+0).w
idle:   bra.s   idle

| Notes the frame's access address and SR, drops the 14-byte frame and goes
| on at the address in a5.
bus_error:
        movem.l 2(sp),d7
        movem.l d7,(a4)
        addq.l  #4,a4
        movem.w 8(sp),d6
        movem.l d6,(a3)
        addq.l  #4,a3
        addq.l  #1,(MB+4).w
        lea     14(sp),sp
        jmp     (a5)
