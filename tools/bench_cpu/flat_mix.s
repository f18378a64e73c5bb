| A flat benchmark program for bench-cpu: loaded and started at 0x1000 in
| supervisor mode on plain RAM, stack just below the code. It loops forever
| over a mix that resembles ordinary compiled code: a block copy, a checksum
| with rotates, a small insertion sort through indexed and displacement
| addressing, a string scan of bytes, a table lookup, multiplies and divides,
| and nested subroutine calls with frames and saved registers.
        .equ    DATA, 0x20000
        .equ    COPY, 0x21000
        .equ    TABLE, 0x22000
        .equ    TEXT, 0x23000
        .equ    SORT, 0x24000
        .equ    WORDS, 256

        .text
start:  lea     DATA,a0                 | fill the source block with a pattern
        move.l  #0x12345678,d0
        move.w  #WORDS-1,d7
fill:   move.l  d0,(a0)+
        rol.l   #5,d0
        addi.l  #0x01010101,d0
        dbra    d7,fill
        lea     TABLE,a0                | a 256-entry word table: i * 3 + 7
        moveq   #0,d1
        move.w  #255,d7
tfill:  move.w  d1,d0
        mulu    #3,d0
        addq.w  #7,d0
        move.w  d0,(a0)+
        addq.w  #1,d1
        dbra    d7,tfill
        lea     text_src(pc),a0         | the text, copied once
        lea     TEXT,a1
tcopy:  move.b  (a0)+,(a1)+
        bne.s   tcopy

main:   bsr     copy_block
        bsr     checksum
        move.l  d0,d6
        bsr     sort_words
        bsr     scan_text
        add.l   d0,d6
        bsr     lookups
        add.l   d0,d6
        bsr     arith
        add.l   d0,d6
        move.l  d6,DATA+0xFFC
        bra     main

| Copies the block long by long; every 16th long goes through a word move.
copy_block:
        lea     DATA,a0
        lea     COPY,a1
        move.w  #WORDS/4-1,d7
1:      move.l  (a0)+,(a1)+
        move.l  (a0)+,(a1)+
        move.l  (a0)+,(a1)+
        move.w  (a0)+,(a1)+
        move.w  (a0)+,(a1)+
        dbra    d7,1b
        rts

| A rotate-and-add checksum of the copy; returns it in d0.
checksum:
        movem.l d1-d3/a0,-(sp)
        lea     COPY,a0
        moveq   #0,d0
        move.w  #WORDS-1,d3
1:      move.l  (a0)+,d1
        eor.l   d1,d0
        rol.l   #3,d0
        move.l  d1,d2
        lsr.l   #8,d2
        add.l   d2,d0
        tst.b   d1
        bpl.s   2f
        not.l   d0
2:      dbra    d3,1b
        movem.l (sp)+,d1-d3/a0
        rts

| Insertion sort of 24 words taken from the copy, through d8(An,Dn) and
| d16(An) addressing; the sorted words are checked in order.
sort_words:
        link    a6,#-8
        movem.l d1-d5/a0-a1,-(sp)
        lea     COPY,a0
        lea     SORT,a1
        moveq   #23,d7
1:      move.w  (a0),(a1)+
        addq.l  #6,a0
        dbra    d7,1b
        lea     SORT,a1
        moveq   #1,d1                   | i
2:      move.w  d1,d2
        add.w   d2,d2
        move.w  0(a1,d2.w),d3           | key = a[i]
        move.w  d1,d4
        subq.w  #1,d4                   | j = i - 1
3:      move.w  d4,d5
        add.w   d5,d5
        cmp.w   0(a1,d5.w),d3
        bge.s   4f
        move.w  0(a1,d5.w),2(a1,d5.w)
        subq.w  #1,d4
        bpl.s   3b
4:      move.w  d4,d5
        add.w   d5,d5
        move.w  d3,2(a1,d5.w)
        addq.w  #1,d1
        cmp.w   #24,d1
        blt.s   2b
        move.w  -8(a6),d0
        movem.l (sp)+,d1-d5/a0-a1
        unlk    a6
        rts

| Counts letters, spaces and others in the text; returns a mix in d0.
scan_text:
        lea     TEXT,a0
        moveq   #0,d0
        moveq   #0,d1
        moveq   #0,d2
1:      move.b  (a0)+,d3
        beq.s   4f
        cmp.b   #' ',d3
        beq.s   2f
        cmp.b   #'a',d3
        bcs.s   3f
        cmp.b   #'z',d3
        bhi.s   3f
        addq.w  #1,d0
        bra.s   1b
2:      addq.w  #1,d1
        bra.s   1b
3:      addq.w  #1,d2
        bra.s   1b
4:      swap    d0
        move.w  d1,d0
        lsl.w   #4,d0
        or.w    d2,d0
        rts

| Table lookups indexed by bytes of the copy, with a jump table.
lookups:
        lea     COPY,a0
        lea     TABLE,a1
        moveq   #0,d0
        moveq   #63,d7
1:      moveq   #0,d1
        move.b  (a0)+,d1
        add.w   d1,d1
        add.w   0(a1,d1.w),d0
        move.w  d1,d2
        andi.w  #6,d2
        move.w  jumps(pc,d2.w),d2
        jsr     jumps(pc,d2.w)
        dbra    d7,1b
        rts
jumps:  .word   j0-jumps, j1-jumps, j2-jumps, j3-jumps
j0:     addq.l  #1,d0
        rts
j1:     subq.l  #1,d0
        rts
j2:     eor.w   d1,d0
        rts
j3:     bsr.s   leaf
        rts
leaf:   add.w   d1,d0
        rts

| Multiplies, divides, shifts and extends on values from the copy.
arith:
        movem.l d1-d4,-(sp)
        lea     COPY,a0
        moveq   #0,d0
        moveq   #15,d7
1:      move.w  (a0)+,d1
        move.w  (a0)+,d2
        muls    d1,d2
        add.l   d2,d0
        move.w  d1,d3
        ext.l   d3
        ori.w   #1,d3
        move.l  d0,d4
        divs    d3,d4
        add.w   d4,d0
        asr.l   #2,d0
        neg.l   d0
        sub.l   d1,d0
        dbra    d7,1b
        movem.l (sp)+,d1-d4
        rts

text_src:
        .ascii  "the quick brown fox jumps over the lazy dog, 1234567890 times; "
        .ascii  "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS and then some more text "
        .asciz  "to scan byte by byte until the terminating zero comes along."
        .even
