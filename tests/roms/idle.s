| Stops with every interrupt masked. A masked request still ends a STOP, so
| a few STOPs in a row take the first vertical and horizontal blanks, which
| then stay requested; after that the processor stays stopped and every frame
| passes without an instruction.
        .equ    RESET_PC, start
        .include "rom_header.inc"
start:
        .rept   8
        stop    #0x2700
        .endr
