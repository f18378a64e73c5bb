| The code of a small program for the \AUTO\ folder of a boot disk, linked
| at 0 and position-independent (the test gives it a program header and an
| empty relocation table). It marks itself as run, in its own memory, writes
| A:\RESULT.TXT through the system's file calls, notes the results, and stays
| resident so that its mark stays in RAM.
        .text
start:
        lea     mark(pc),a0
        move.l  #0x52414E21,8(a0)       | "RAN!" after "OSTRAUTO"
        clr.w   -(sp)                   | Fcreate (name, 0)
        pea     name(pc)
        move.w  #0x3C,-(sp)
        trap    #1
        addq.l  #8,sp
        tst.l   d0
        bmi.s   done
        move.w  d0,d7
        pea     text(pc)                | Fwrite (handle, length, text)
        move.l  #text_end-text,-(sp)
        move.w  d7,-(sp)
        move.w  #0x40,-(sp)
        trap    #1
        lea     12(sp),sp
        lea     mark(pc),a0
        move.l  d0,12(a0)               | the bytes written
        move.w  d7,-(sp)                | Fclose (handle)
        move.w  #0x3E,-(sp)
        trap    #1
        addq.l  #4,sp
        lea     mark(pc),a0
        move.l  d0,16(a0)               | Fclose's result
        move.l  #0x444F4E45,20(a0)      | "DONE"
done:   clr.w   -(sp)                   | Ptermres (basepage and code, 0)
        move.l  #0x100+end-start,-(sp)
        move.w  #0x31,-(sp)
        trap    #1
| "OSTRAUTO", "RAN!" once started, the bytes written, Fclose's result, "DONE".
mark:   .ascii  "OSTRAUTO----"
        .long   0, -1
        .ascii  "----"
name:   .asciz  "A:\\RESULT.TXT"
text:   .ascii  "Written by the AUTO program.\r\n"
text_end:
        .even
end:
