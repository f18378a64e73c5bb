| Drives the floppy controller through the DMA chip the way the system's own
| floppy code does, one request at a time. The test writes a request block
| and then a new sequence number; the program carries the request out and
| answers with the same number.
|
| Request at 0x900: +0 sequence (long), +4 operation, +6 track, +8 side,
| +10 sector, +12 count, +14 argument (words), +16 DMA address (long).
| Answer at 0x940: +0 sequence (long), +4 status, +8 DMA address after the
| operation, +12 polls of the last wait (-1: timed out), +16 the interrupt
| line right after a force interrupt (GPIP bit 5, 0 = active).
|
| Operations: 1 read (count > 1: one multi-sector command), 2 write count
| sectors one command each, 3 write track, 4 read address, 5 read of count
| sectors cut short by a force interrupt after argument polls, 6 restore.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "fdc_rom.inc"
        .equ    REQ, 0x900
        .equ    ANS, 0x940
start:
        lea     0x7000.w,sp
        move.w  #0x2700,sr
        move.l  #0xF10BB1E5,(MB+0).w
        moveq   #0,d7                   | the last sequence carried out
idle:   move.l  (REQ+0).w,d6
        cmp.l   d6,d7
        beq.s   idle
        move.w  (REQ+4).w,d0
        cmp.w   #1,d0
        beq     op_read
        cmp.w   #2,d0
        beq     op_write
        cmp.w   #3,d0
        beq     op_format
        cmp.w   #4,d0
        beq     op_read_address
        cmp.w   #5,d0
        beq     op_cut_read
        cmp.w   #6,d0
        beq     op_restore
answer: move.l  d0,(ANS+12).w
        bsr     read_status
        move.w  d0,(ANS+4).w
        bsr     get_dma
        move.l  d0,(ANS+8).w
        move.l  d6,(ANS+0).w
        move.l  d6,d7
        bra.s   idle

| Side, track, DMA address and sector count of the request.
prepare:
        move.w  (REQ+8).w,d0
        bsr     select_side
        move.w  (REQ+6).w,d0
        bsr     seek
        move.l  (REQ+16).w,d0
        bsr     set_dma
        move.w  (REQ+12).w,d0
        rts

| prepare, then the DMA status cleared for a read, the count and the sector.
prepare_read:
        bsr     prepare
        move.w  #0x90,d1
        bsr     dma_count
        move.w  (REQ+10).w,d0
        move.w  #0x84,d1
        bra     write_reg

op_read:
        bsr     prepare_read
        move.w  #0x80,d0
        cmp.w   #1,(REQ+12).w
        bls.s   1f
        move.w  #0x90,d0
1:      move.w  #0x80,d1
        bsr     write_reg
        bsr     wait_done
        bra     answer

| One command per sector, each with its own DMA address.
op_write:
        bsr     prepare
        move.w  (REQ+12).w,d5
        move.w  (REQ+10).w,d4
        move.l  (REQ+16).w,d3
        bra.s   2f
1:      move.l  d3,d0
        bsr     set_dma
        moveq   #1,d0
        move.w  #0x190,d1
        bsr     dma_count
        move.w  d4,d0
        move.w  #0x184,d1
        bsr     write_reg
        move.w  #0xA0,d0
        move.w  #0x180,d1
        bsr     write_reg
        bsr     wait_done
        move.l  d0,d2
        bsr     read_status
        btst    #6,d0                   | write protect: stop there
        bne.s   3f
        btst    #4,d0                   | not found: stop there
        bne.s   3f
        add.l   #512,d3
        addq.w  #1,d4
2:      dbf     d5,1b
3:      move.l  d2,d0
        bra     answer

op_format:
        bsr     prepare
        move.w  #0x190,d1
        bsr     dma_count
        move.w  #0xF0,d0
        move.w  #0x180,d1
        bsr     write_reg
        bsr     wait_done
        bra     answer

op_read_address:
        bsr     prepare
        move.w  #0xC0,d0
        move.w  #0x80,d1
        bsr     write_reg
        bsr     wait_done
        bra     answer

op_cut_read:
        bsr     prepare_read
        move.w  #0x90,d0
        move.w  #0x80,d1
        bsr     write_reg
        move.w  (REQ+14).w,d2
1:      tst.b   GPIP.w
        dbf     d2,1b
        move.w  #0xD0,d0
        move.w  #0x80,d1
        bsr     write_reg
        moveq   #0,d0
        move.b  GPIP.w,d0
        and.w   #0x20,d0
        move.l  d0,(ANS+16).w
        | Long enough for every sector of the read, had it gone on.
        move.l  #150000,d2
2:      subq.l  #1,d2
        bne.s   2b
        moveq   #0,d0
        bra     answer

op_restore:
        move.w  (REQ+8).w,d0
        bsr     select_side
        move.w  (REQ+14).w,d0
        move.w  #0x80,d1
        bsr     write_reg
        bsr     wait_done
        bra     answer

