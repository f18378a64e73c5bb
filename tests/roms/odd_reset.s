| A reset PC that is odd: the processor halts at reset and never runs.
        .equ    RESET_PC, start+1
        .include "rom_header.inc"
start:
        nop
