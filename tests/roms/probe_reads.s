| Probes the I/O area as an operating system does to find out which chips a
| machine has: reads under a bus-error handler. The first two addresses
| hold no chip (a Mega STE's control unit, the SCC) and must fault; the
| shifter, MFP and YM reads that follow must not, nor the MFP page's last
| byte below 0x40; the word read of 0xFFFA40 (where a memory-mapped FPU
| would sit, above the MFP's registers) must fault.
| Mailbox: +0 1 when done, +4 bus errors taken, +8... one long per read (1 if
| it faulted), +40... the stacked access address of each fault in turn.
        .equ    RESET_PC, start
        .include "rom_header.inc"
| A read of the address (a byte unless size says w), its mailbox long in
| a3, going on after it.
        .macro  PROBE address, slot, size=b
        lea     (MB+\slot).w,a3
        lea     probed\@(pc),a5
        tst.\size   \address
probed\@:
        .endm

start:
        lea     0x7000.w,sp
        VECTOR  0x8,bus_error
        lea     (MB+40).w,a4

        PROBE   0xFF8E09,8
        PROBE   0xFF8C80,12
        PROBE   0xFF8201,16
        PROBE   0xFFFA01,20
        PROBE   0xFF8800,24
        PROBE   0xFFFA3F,28
        PROBE   0xFFFA40,32,w
        addq.l  #1,(MB+0).w
idle:   bra.s   idle

| Marks the read at a3 as faulted, notes the frame's access address, drops
| the 14-byte frame and goes on at the address in a5.
bus_error:
        addq.l  #1,(a3)
        movem.l 2(sp),d7
        movem.l d7,(a4)
        addq.l  #4,a4
        addq.l  #1,(MB+4).w
        lea     14(sp),sp
        jmp     (a5)
