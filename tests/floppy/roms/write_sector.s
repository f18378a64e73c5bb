| Writes 512 bytes of 0xA5 into sector 1 of track 0, side 0 of drive A, the
| way the system's own floppy code does, then turns colour 0 green (the whole
| picture, RAM being clear) and stays stopped. A disk inserted writable comes
| out modified, to be written back when it is ejected or the program ends.
        .equ    RESET_PC, start
        .include "rom_header.inc"
        .include "fdc_rom.inc"
        .equ    DATA, 0x10000
        .equ    PALETTE0, 0xFFFF8240
start:
        lea     0x7000.w,sp
        move.w  #0x2700,sr
        lea     DATA,a0
        move.w  #511,d0
1:      move.b  #0xA5,(a0)+
        dbf     d0,1b
        moveq   #0,d0
        bsr     select_side
        moveq   #0,d0
        bsr     seek
        move.l  #DATA,d0
        bsr     set_dma
        moveq   #1,d0
        move.w  #0x190,d1
        bsr     dma_count
        moveq   #1,d0
        move.w  #0x184,d1
        bsr     write_reg
        move.w  #0xA0,d0
        move.w  #0x180,d1
        bsr     write_reg
        bsr     wait_done
        move.w  #0x0070,PALETTE0.w
done:   stop    #0x2700
        bra.s   done
