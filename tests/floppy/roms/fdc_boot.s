| Boots from the floppy as the system does: reads the first track of side 0
| (nine sectors, one multi-sector command) into 0x10000, and runs the boot
| sector there when its 256 words add up to 0x1234.
| Mailbox: +0 0xB0070000 once the read is done, +4 the status, +8 the DMA
| address after the read, +12 the word sum of the boot sector, +16 0xB007D0E5
| when the boot code returned (the boot code leaves its own mark at +20).
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "fdc_rom.inc"
        .equ    BUFFER, 0x10000
start:
        lea     0x7000.w,sp
        move.w  #0x2700,sr
        moveq   #0,d0
        bsr     select_side
        moveq   #0,d0
        bsr     seek
        move.l  #BUFFER,d0
        bsr     set_dma
        moveq   #9,d0
        move.w  #0x90,d1
        bsr     dma_count
        moveq   #1,d0
        move.w  #0x84,d1
        bsr     write_reg
        move.w  #0x90,d0
        move.w  #0x80,d1
        bsr     write_reg
        bsr     wait_done
        bsr     read_status
        move.l  d0,(MB+4).w
        bsr     get_dma
        move.l  d0,(MB+8).w
        move.l  #0xB0070000,(MB+0).w
        lea     BUFFER,a0
        move.w  #255,d1
        moveq   #0,d0
1:      add.w   (a0)+,d0
        dbf     d1,1b
        move.l  d0,(MB+12).w
        cmp.w   #0x1234,d0
        bne.s   idle
        jsr     BUFFER
        move.l  #0xB007D0E5,(MB+16).w
idle:   bra.s   idle

