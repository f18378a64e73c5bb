; Keyboard controller firmware for the HD6301 in the ST's keyboard.
;
; It scans the 15 x 8 key matrix (rows selected through ports 3 and 4,
; columns read on port 1), reads the mouse quadrature and the joysticks on
; port 4 and the two fire lines on port 2, keeps a BCD time-of-day clock on a
; 10 ms output-compare tick, and speaks the ST keyboard protocol on the
; serial interface (7812.5 bit/s: E/128, internal clock).
;
; Structure: two interrupt handlers (serial receive into a small ring, and
; the 10 ms tick), and a main loop that takes one received byte at a time
; into the command parser, runs the tick work, scans one key row, samples
; the mouse between those steps and feeds the transmitter from a queue.
; Packets enter the queue whole and the transmitter leaves a packet only at
; its end, so the bytes of two packets never interleave.
;
; Queue overflow: a key change, joystick event or mouse report that finds no
; room stays pending (the key row, stick or motion is looked at again later),
; so nothing is half-sent; a key pressed and released while the queue stays
; full (a long pause) is never reported. Command replies wait for room.
;
; Assembled with crasm (CPU 6801); the HD6301 additions are emitted as bytes
; by the macros below. `code' starts a new scope for the local .labels.
; Build: crasm -o keyboard_firmware.s19 keyboard_firmware.asm

        cpu 6801
        output scode

; ---- HD6301 additions -------------------------------------------------------
; aim mask,addr / oim / eim / tim on a direct address; xgdx.
aim     macro
        db $71,\1,\2
        endm
oim     macro
        db $72,\1,\2
        endm
eim     macro
        db $75,\1,\2
        endm
tim     macro
        db $7B,\1,\2
        endm
xgdx    macro
        db $18
        endm

; ---- on-chip registers ------------------------------------------------------
DDR1    = $00
DDR2    = $01
P1      = $02           ; key matrix columns (0 = closed)
P2      = $03           ; bit 1 port 0 fire / left button, bit 2 port 1 fire / right button
DDR3    = $04
DDR4    = $05
P3      = $06           ; bits 1-7 select rows 1-7 (0 = selected)
P4      = $07           ; bits 0-7 select rows 8-15; as input, the two joystick/mouse ports
TCSR    = $08
FRCH    = $09
OCRH    = $0B
RMCR    = $10
TRCSR   = $11
RDR     = $12
TDR     = $13

TR_TDRE = $20
TR_RIE  = $10
TR_RE   = $08
TR_TE   = $02
TR_WU   = $01
TC_EOCI = $08

TICK    = 10000         ; cycles of the 1 MHz clock per 10 ms
VERSION = $F1           ; the self-test reply, which is also the firmware version

; ---- RAM (0x80-0xFF) ------------------------------------------------------------
; flags
F_PAUSE = $01           ; output paused (0x13)
F_MOFF  = $02           ; mouse disabled (0x12)
F_JOY0  = $04           ; port 0 is joystick 0 (after a joystick command)
F_YBOT  = $08           ; y = 0 at the bottom (0x0F)
F_JOFF  = $10           ; joysticks disabled (0x1A)
F_PFX80 = $20           ; 0x80 received: the next byte decides on a reset
F_STUCK = $40           ; reset scan: closed keys are reported by their break codes

; msmode
MM_REL  = 0
MM_ABS  = 1
MM_KEY  = 2

; joymode
JM_EVENT   = 0
JM_INTERRO = 1
JM_KEYCODE = 2
JM_MONITOR = 3          ; 0x17: from here on the monitoring modes
JM_FIRE    = 4          ; 0x18

; btnact (command 0x07)
BA_PRESS   = $01        ; absolute report on a press
BA_RELEASE = $02        ; absolute report on a release
BA_KEYS    = $04        ; buttons act as keys 0x74/0x75

TXQSIZE = 16
TXQMASK = 15
RXMASK  = 3
STACKLOW = $EC          ; the stack grows down from $FF to here

        dummy
        * = $80
keyprev ds 15           ; last seen state of rows 1-15
txq     ds TXQSIZE      ; bytes waiting for the transmitter
txtail  ds 1            ; next byte to send
txcount ds 1            ; bytes queued
txrem   ds 1            ; bytes still to send of the packet on the line
rxq     ds 4            ; received bytes (ring: head = last written, tail = last read)
rxhead  ds 1
rxtail  ds 1
cmdcode ds 1            ; command collecting its parameters
cmdneed ds 1            ; parameters still to come
cmdidx  ds 1
params  ds 7            ; parameters, and the 7 bytes of a status reply
ldcount ds 1            ; memory-load bytes still to come
ldptr   ds 2
flags   ds 1
msmode  ds 1
btnact  ds 1
thrx    ds 1
thry    ds 1
sclx    ds 1
scly    ds 1
kdx     ds 1
kdy     ds 1
absx    ds 2            ; absolute position; the maxima follow 4 bytes on
absy    ds 2
absmaxx ds 2
absmaxy ds 2
accx    ds 2            ; mouse motion not yet reported (signed)
accy    ds 2            ; positive y is toward the user
quadlast ds 1           ; port 0 quadrature signals at the last sample
btnlast ds 1            ; mouse buttons reported: bit 1 left, bit 0 right
absbtn  ds 1            ; absolute-mode button events %0000dcba
joymode ds 1
joylast0 ds 1           ; joystick states reported, %f000dddd
joylast1 ds 1
jx_rec  ds 6            ; joystick keycode x axis: R, T, V, elapsed, next, ticks
jy_rec  ds 6            ; ... y axis
clock   ds 6            ; YY MM DD hh mm ss in BCD
ticks   ds 1            ; 10 ms ticks not yet handled
subsec  ds 1            ; ticks in the current second
scanrow ds 1            ; next key row to scan, 1-15
t_now   ds 1            ; scratch of the main-loop routines
t_chg   ds 1
t_ptr   ds 2            ; (also the 16-bit scratch of the mouse routines)
t_code  ds 1
t_bit   ds 1
t_want  ds 1
ramend  ds 0

; the monitoring modes use the keycode records' space
mon_rate  = jx_rec
mon_count = jx_rec+1
fire_due  = jx_rec      ; 2 bytes: counter value of the next sample
fire_bits = jx_rec+2
fire_n    = jx_rec+3
clk_yy  = clock
clk_mm  = clock+1
clk_dd  = clock+2
clk_hh  = clock+3
clk_mi  = clock+4
clk_ss  = clock+5
t_d16   = t_ptr

        if (STACKLOW - ramend) & $80000000
        fail "RAM variables run into the stack"
        endc

; =============================================================================
        code
        * = $F000

; Power-up: ports, serial interface, wake-up wait, clock, tick; then the
; common start.
reset   lds #$FF
        ldaa #$05               ; E/128, internal clock: also stops the noise source
        staa RMCR
        clra
        staa DDR1               ; columns in
        staa DDR2               ; fire lines in
        staa DDR4               ; joystick/mouse lines in (rows 8-15 only while scanned)
        ldaa #$FF
        staa DDR3               ; row selects 1-7 out
        staa P3
        ldx #$80
        clra
.clr    staa 0,x
        inx
        cpx #$100
        bne .clr
        ; receiver, its interrupt and the transmitter; the wake-up wait ends one
        ; byte time after the ST has enabled its ACIA, so nothing goes out before
        ldaa #TR_RIE|TR_RE|TR_TE|TR_WU
        staa TRCSR
.wake   tim TR_WU,TRCSR
        bne .wake
        ldaa #$01               ; the clock starts at 00-01-01 00:00:00
        staa clk_mm
        staa clk_dd
        ldd FRCH
        addd #TICK
        std OCRH
        ldaa #TC_EOCI
        staa TCSR
        jmp warm

; =============================================================================
; Common start, also the reset command (0x80 0x01): every mode to its default,
; the clock and the receive ring kept. Sends the self-test byte and then the
; break code of every key found closed.
        code
warm    lds #$FF
.fin    ldaa txrem              ; a packet on the line is finished first
        beq .flushed
        jsr tx_service
        bra .fin
.flushed clra
        staa txcount
        staa cmdneed
        staa ldcount
        staa flags
        staa msmode
        staa btnact
        staa joymode
        staa joylast0
        staa joylast1
        staa absbtn
        ldaa #1
        staa thrx
        staa thry
        staa sclx
        staa scly
        staa kdx
        staa kdy
        staa scanrow
        ldd #319
        std absmaxx
        ldd #199
        std absmaxy
        ldd #0
        std absx
        std absy
        std accx
        std accy
        jsr read_buttons
        staa btnlast
        ldaa P4
        anda #$0F
        staa quadlast
        ldx #keyprev
        ldaa #$FF
        ldab #15
.kp     staa 0,x
        inx
        decb
        bne .kp
        cli
        ldaa #1
        jsr q_wait
        ldaa #VERSION
        jsr q_put
        oim F_STUCK,flags
.stuck  ldaa #8                 ; room for a whole row
        jsr q_wait
        jsr key_scan_row
        ldaa scanrow
        cmpa #1
        bne .stuck
        aim ~F_STUCK&$FF,flags

; =============================================================================
; Main loop.
        code
main    jsr rx_service
        ldaa joymode
        cmpa #JM_MONITOR
        bcc .mon
        jsr mouse_sample
        jsr tick_service
        jsr mouse_sample
        jsr key_scan_row
        jsr mouse_sample
        jsr mouse_report
        jsr mouse_sample
        jsr tx_service
        bra main
.mon    jsr tick_service        ; the monitoring modes: no keys, no mouse
        ldaa joymode
        cmpa #JM_FIRE
        bne .tx
        jsr fire_sample
.tx     jsr tx_service
        bra main

; =============================================================================
; Interrupts.

; Serial receive: the byte goes into the ring (lost when the ring is full).
        code
sci_isr ldaa TRCSR
        ldab RDR                ; reading both clears the receive flags
        tsta
        bpl .out                ; only an overrun flag: nothing to keep
        ldaa rxhead
        inca
        anda #RXMASK
        cmpa rxtail
        beq .out
        ldx #rxq
        pshb
        tab
        abx
        pulb
        stab 0,x
        staa rxhead
.out    rti

; Output compare every 10 ms: next compare value, count the tick.
oc_isr  ldaa TCSR               ; with the compare write below, clears OCF
        ldd OCRH
        addd #TICK
        std OCRH
        inc ticks
        rti

; =============================================================================
; Transmit queue.

; C set when A more bytes fit in the queue. Keeps B and X.
q_fits  adda txcount
        suba #TXQSIZE+1
        rts

; Appends A. Keeps A, B and X.
q_put   pshb
        pshx
        ldab txtail
        addb txcount
        andb #TXQMASK
        ldx #txq
        abx
        staa 0,x
        inc txcount
        pulx
        pulb
        rts

; Waits until A more bytes fit, keeping the transmitter going and the mouse
; followed.
        code
q_wait  staa t_want
.l      ldaa t_want
        jsr q_fits
        bcs .r
        jsr tx_service
        jsr mouse_sample
        bra .l
.r      rts

; Hands the next queued byte to the transmitter when it can take one. A new
; packet starts only while output runs; its length comes from its header.
        code
tx_service ldaa txrem
        bne .go
        ldaa txcount
        beq .r
        tim F_PAUSE,flags
        beq .go
        ldaa joymode            ; monitoring stops sampling instead
        cmpa #JM_MONITOR
        bcs .r
.go     tim TR_TDRE,TRCSR
        beq .r
        ldab txtail
        ldx #txq
        abx
        ldaa 0,x
        incb
        andb #TXQMASK
        stab txtail
        dec txcount
        staa TDR
        ldab txrem
        bne .mid
        ldab #1
        cmpa #$F6
        bcs .len
        ldab joymode
        cmpb #JM_MONITOR
        ldab #1
        bcc .len                ; monitoring samples have no headers
        suba #$F6
        tab
        ldx #pktlens
        abx
        ldab 0,x
.len    decb
        stab txrem
.r      rts
.mid    dec txrem
        rts

pktlens db 8,6,3,3,3,3,7,3,2,2  ; packets 0xF6-0xFF, header included

; =============================================================================
; Received bytes and commands.

; One byte from the receive ring into the parser.
        code
rx_service ldab rxtail
        cmpb rxhead
        beq .r
        incb
        andb #RXMASK
        ldx #rxq
        abx
        ldaa 0,x
        stab rxtail
        jmp cmd_byte
.r      rts

; A = received byte: memory-load data, a parameter, or a command code.
        code
cmd_byte ldab ldcount
        beq .notload
        ldx ldptr
        staa 0,x
        inx
        stx ldptr
        dec ldcount
        rts
.notload ldab cmdneed
        beq .new
        ldx #params
        ldab cmdidx
        abx
        staa 0,x
        inc cmdidx
        dec cmdneed
        bne .r
        ldaa cmdcode
        jmp run_cmd
.r      rts
.new    aim ~F_PAUSE&$FF,flags   ; any command resumes output
        tim F_PFX80,flags
        beq .nopfx
        aim ~F_PFX80&$FF,flags   ; 0x80 then anything but 0x01: both bytes dropped
        cmpa #$01
        bne .r
        jmp warm
.nopfx  cmpa #$80
        bne .n80
        oim F_PFX80,flags
        rts
.n80    cmpa #$07
        bcs .r                  ; 0x00-0x06: no-ops
        cmpa #$22
        bls .table
        jmp inquiry
.table  staa cmdcode
        jsr cmd_entry
        ldab 0,x
        beq .now
        stab cmdneed
        clr cmdidx
        rts
.now    ldaa cmdcode
        jmp run_cmd

; X = the table entry of command A (0x07-0x22).
cmd_entry suba #$07
        ldab #3
        mul
        ldx #cmdtab
        abx
        rts

; Runs command A with its parameters. Mouse commands (0x07-0x10) give port 0
; back to the mouse; joystick commands (0x14-0x1A) make it joystick 0.
        code
run_cmd cmpa #$10
        bhi .notm
        tim F_JOY0,flags
        beq .go
        aim ~F_JOY0&$FF,flags
        psha                    ; take up the mouse where it stands now
        jsr read_buttons
        staa btnlast
        ldaa P4
        anda #$0F
        staa quadlast
        pula
        bra .go
.notm   cmpa #$14
        bcs .go
        cmpa #$1A
        bhi .go
        oim F_JOY0,flags
.go     jsr cmd_entry
        ldx 1,x
        jmp 0,x

cmd     macro                   ; parameter count, handler
        db \1
        dw \2
        endm

cmdtab  cmd 1,c_btnact          ; 07 mouse button action
        cmd 0,c_rel             ; 08 relative mouse
        cmd 4,c_abs             ; 09 absolute mouse
        cmd 2,c_keycd           ; 0A mouse keycode mode
        cmd 2,c_thr             ; 0B threshold
        cmd 2,c_scale           ; 0C scale
        cmd 0,c_query           ; 0D interrogate position
        cmd 5,c_load            ; 0E load position
        cmd 0,c_ybot            ; 0F y at the bottom
        cmd 0,c_ytop            ; 10 y at the top
        cmd 0,noop              ; 11 resume (every command resumes)
        cmd 0,c_moff            ; 12 disable mouse
        cmd 0,c_pause           ; 13 pause output
        cmd 0,c_jevent          ; 14 joystick event mode
        cmd 0,c_jinter          ; 15 joystick interrogation mode
        cmd 0,c_jquery          ; 16 interrogate joysticks
        cmd 1,c_jmon            ; 17 joystick monitoring
        cmd 0,c_jfire           ; 18 fire-button monitoring
        cmd 6,c_jkey            ; 19 joystick keycode mode
        cmd 0,c_joff            ; 1A disable joysticks
        cmd 6,c_setclk          ; 1B set the clock
        cmd 0,c_rdclk           ; 1C read the clock
        cmd 0,noop              ; 1D
        cmd 0,noop              ; 1E
        cmd 0,noop              ; 1F
        cmd 3,c_memld           ; 20 memory load
        cmd 2,c_memrd           ; 21 memory read
        cmd 2,c_exec            ; 22 execute

noop    rts

; ---- mouse commands ----------------------------------------------------------
c_btnact ldaa params
        staa btnact
        rts

c_rel   clr msmode
        bra mouse_on

c_abs   ldd params
        std absmaxx
        ldd params+2
        std absmaxy
        ldd #0
        std absx
        std absy
        ldaa #MM_ABS
        staa msmode
        bra mouse_on

c_keycd ldaa params
        jsr at_least_1
        staa kdx
        ldaa params+1
        jsr at_least_1
        staa kdy
        ldaa #MM_KEY
        staa msmode
mouse_on aim ~F_MOFF&$FF,flags
        ldd #0
        std accx
        std accy
        rts

c_thr   ldaa params
        jsr at_least_1
        staa thrx
        ldaa params+1
        jsr at_least_1
        staa thry
        rts

c_scale ldaa params
        jsr at_least_1
        staa sclx
        ldaa params+1
        jsr at_least_1
        staa scly
        rts

c_query ldaa #6
        jsr q_wait
        jmp send_abs

c_load  ldd params+1            ; params+0 is a filler byte
        std absx
        ldd params+3
        std absy
        rts

c_ybot  oim F_YBOT,flags
        rts

c_ytop  aim ~F_YBOT&$FF,flags
        rts

c_moff  oim F_MOFF,flags
        rts

c_pause oim F_PAUSE,flags
        rts

; A = max(A, 1): zero would mean no step at all.
        code
at_least_1 tsta
        bne .r
        inca
.r      rts

; ---- joystick commands ---------------------------------------------------------
c_jevent clr joymode
        bra joy_on

c_jinter ldaa #JM_INTERRO
        staa joymode
        bra joy_on

c_jmon  ldaa params
        jsr at_least_1          ; a rate of 0 is taken as 1
        staa mon_rate
        staa mon_count
        ldaa #JM_MONITOR
        staa joymode
        bra joy_on

c_jfire ldd FRCH
        addd #160               ; 8 samples per byte time of 1280 cycles
        std fire_due
        ldaa #8
        staa fire_n
        ldaa #JM_FIRE
        staa joymode
        bra joy_on

c_jkey  ldaa params             ; RX RY TX TY VX VY into the axis records
        staa jx_rec
        ldaa params+1
        staa jy_rec
        ldaa params+2
        staa jx_rec+1
        ldaa params+3
        staa jy_rec+1
        ldaa params+4
        staa jx_rec+2
        ldaa params+5
        staa jy_rec+2
        ldaa #JM_KEYCODE
        staa joymode
joy_on  aim ~F_JOFF&$FF,flags
        clr joylast0
        clr joylast1
        rts

c_joff  oim F_JOFF,flags
        rts

c_jquery ldaa #3
        jsr q_wait
        ldaa #$FD
        jsr q_put
        jsr read_joy0
        jsr q_put
        jsr read_joy1
        jmp q_put

; ---- clock and memory commands -----------------------------------------------------
; 0x1B: a field whose byte holds a digit above 9 keeps its value.
        code
c_setclk ldx #params
        clrb
.l      ldaa 0,x
        jsr is_bcd
        bcc .skip
        pshx
        ldx #clock
        abx
        staa 0,x
        pulx
.skip   inx
        incb
        cmpb #6
        bne .l
        clr subsec
        rts

; C set when both digits of A are 0-9. Keeps A.
        code
is_bcd  psha
        anda #$0F
        cmpa #$0A
        pula
        bcc .r
        psha
        anda #$F0
        cmpa #$A0
        pula
.r      rts

        code
c_rdclk ldaa #7
        jsr q_wait
        ldaa #$FC
        jsr q_put
        ldx #clock
        ldab #6
.l      ldaa 0,x
        jsr q_put
        inx
        decb
        bne .l
        rts

c_memld ldd params
        std ldptr
        ldaa params+2
        staa ldcount
        rts

        code
c_memrd ldaa #8
        jsr q_wait
        ldaa #$F6
        jsr q_put
        ldaa #$20
        jsr q_put
        ldd params
        xgdx
        ldab #6
.l      ldaa 0,x
        jsr q_put
        inx
        decb
        bne .l
        rts

c_exec  ldx params
        jsr 0,x
        rts

; ---- status inquiries 0x87-0x9A ----------------------------------------------------
; Each reply is 0xF6 and 7 bytes laid out as the command that would set the
; state, so the host can send them back. Not answered while monitoring.
        code
inquiry cmpa #$87
        bcs .r
        cmpa #$9A
        bhi .r
        ldab joymode
        cmpb #JM_MONITOR
        bcc .r
        suba #$87
        asla
        tab
        ldx #inqtab
        abx
        ldx 0,x
        jmp 0,x
.r      rts

inqtab  dw q_btn,q_mode,q_mode,q_mode,q_thr,q_scl,noop,noop      ; 87-8E
        dw q_yorg,q_yorg,noop,q_mouse,noop,q_joy,q_joy,q_joy      ; 8F-96
        dw noop,noop,noop,q_joyen                                 ; 97-9A

; params := 7 zero bytes, then A in the first.
        code
reply_start ldx #params
        ldab #7
.l      clr 0,x
        inx
        decb
        bne .l
        staa params
        rts

; 0xF6 and the 7 bytes of params.
        code
send_reply ldaa #8
        jsr q_wait
        ldaa #$F6
        jsr q_put
        ldx #params
        ldab #7
.l      ldaa 0,x
        jsr q_put
        inx
        decb
        bne .l
        rts

q_btn   ldaa #$07
        jsr reply_start
        ldaa btnact
        staa params+1
        jmp send_reply

        code
q_mode  ldab msmode
        beq .rel
        decb
        beq .abs
        ldaa #$0A
        jsr reply_start
        ldaa kdx
        staa params+1
        ldaa kdy
        staa params+2
        jmp send_reply
.rel    ldaa #$08
        jsr reply_start
        jmp send_reply
.abs    ldaa #$09
        jsr reply_start
        ldd absmaxx
        std params+1
        ldd absmaxy
        std params+3
        jmp send_reply

q_thr   ldaa #$0B
        jsr reply_start
        ldaa thrx
        staa params+1
        ldaa thry
        staa params+2
        jmp send_reply

q_scl   ldaa #$0C
        jsr reply_start
        ldaa sclx
        staa params+1
        ldaa scly
        staa params+2
        jmp send_reply

        code
q_yorg  ldaa #$10
        tim F_YBOT,flags
        beq .top
        ldaa #$0F
.top    jsr reply_start
        jmp send_reply

        code
q_mouse clra
        tim F_MOFF,flags
        beq .on
        ldaa #$12
.on     jsr reply_start
        jmp send_reply

        code
q_joy   ldab joymode
        beq .ev
        decb
        beq .in
        ldaa #$19
        jsr reply_start
        ldaa jx_rec
        staa params+1
        ldaa jy_rec
        staa params+2
        ldaa jx_rec+1
        staa params+3
        ldaa jy_rec+1
        staa params+4
        ldaa jx_rec+2
        staa params+5
        ldaa jy_rec+2
        staa params+6
        jmp send_reply
.ev     ldaa #$14
        jsr reply_start
        jmp send_reply
.in     ldaa #$15
        jsr reply_start
        jmp send_reply

        code
q_joyen clra
        tim F_JOFF,flags
        beq .on
        ldaa #$1A
.on     jsr reply_start
        jmp send_reply

; =============================================================================
; Keyboard.

; Scans the row in scanrow and reports its changes; moves on to the next row.
        code
key_scan_row ldab scanrow
        cmpb #8
        bcc .hi
        ldx #rowsel
        abx
        ldaa 0,x
        staa P3
        ldaa P1
        ldab #$FF
        stab P3
        bra .got
.hi     ldx #rowsel-8
        abx
        ldab #$FF
        stab DDR4               ; port 4 drives the row lines for rows 8-15
        ldab 0,x
        stab P4
        ldaa P1
        ldab #$FF
        stab P4
        clrb
        stab DDR4
.got    ldab scanrow
        ldx #keyprev-1
        abx
        tab
        eorb 0,x
        beq .next
        jsr key_changes
.next   ldaa scanrow
        inca
        cmpa #16
        bne .s
        ldaa #1
.s      staa scanrow
        rts

rowsel  db $FE,$FD,$FB,$F7,$EF,$DF,$BF,$7F   ; bit n low

; A = the row's columns now, B = the columns that changed, X -> keyprev entry.
; Sends a make code for each key closed and a break code for each key opened;
; a change that finds no room in the queue is left for the next scan.
        code
key_changes staa t_now
        stab t_chg
        stx t_ptr
        ldaa scanrow
        deca
        asla
        asla
        asla
        staa t_code             ; keytab index of the row's column 0
        ldaa #1
        staa t_bit
.col    ldaa t_chg
        anda t_bit
        beq .nextc
        ldab t_code
        ldx #keytab
        abx
        ldab 0,x
        beq .rec                ; no key in this cell
        ldaa t_now
        anda t_bit
        bne .brk                ; open: released
        tim F_STUCK,flags
        beq .put                ; closed: pressed (at reset: reported as a break)
.brk    orab #$80
.put    ldaa #1
        jsr q_fits
        bcc .nextc
        tba
        jsr q_put
        jsr mouse_sample        ; several keys can change at once
.rec    ldx t_ptr
        ldaa 0,x
        eora t_bit
        staa 0,x
.nextc  inc t_code
        ldaa t_bit
        asla
        staa t_bit
        bne .col
        rts

; Scan codes by matrix cell, rows 1-15, columns 0-7.
keytab  db $00,$00,$00,$00,$1D,$00,$00,$00   ; 1  Control
        db $3B,$00,$00,$00,$00,$2A,$00,$00   ; 2  F1, Left Shift
        db $3C,$00,$00,$00,$00,$00,$38,$00   ; 3  F2, Alternate
        db $3D,$00,$00,$00,$00,$00,$00,$36   ; 4  F3, Right Shift
        db $3E,$01,$02,$0F,$10,$1E,$60,$2C   ; 5
        db $3F,$03,$04,$11,$12,$1F,$20,$2D   ; 6
        db $40,$05,$06,$13,$14,$21,$2E,$2F   ; 7
        db $41,$07,$08,$15,$22,$23,$30,$31   ; 8
        db $42,$09,$0A,$16,$17,$24,$25,$32   ; 9
        db $43,$0B,$0C,$18,$19,$26,$33,$39   ; 10
        db $44,$0D,$29,$1A,$1B,$27,$34,$3A   ; 11 F10 ...
        db $61,$0E,$53,$52,$2B,$1C,$28,$35   ; 12 Undo ...
        db $63,$48,$47,$4B,$50,$4D,$6D,$70   ; 13
        db $65,$64,$67,$68,$6A,$6B,$6E,$71   ; 14
        db $62,$66,$69,$4A,$6C,$4E,$6F,$72   ; 15 Help ...

; =============================================================================
; Mouse.

; Follows the port 0 quadrature signals into accx/accy.
        code
mouse_sample ldaa P4
        anda #$0F
        cmpa quadlast
        beq .same
        ldab quadlast
        staa quadlast
        aslb
        aslb
        aslb
        aslb
        aba                     ; old signals high, new low
        tab
        ldx #quadtab
        abx
        ldaa 0,x
        beq .same               ; no step, or two steps (direction unknown)
        ldx accx
        lsra
        bcc .1
        inx
.1      lsra
        bcc .2
        dex
.2      stx accx
        ldx accy
        lsra
        bcc .3
        inx
.3      lsra
        bcc .4
        dex
.4      stx accy
.same   rts

; Steps between two samples (old << 4 | new): bit 0 x+1, bit 1 x-1, bit 2
; y+1, bit 3 y-1. The signals of an axis run 00, 10, 11, 01 going up.
quadtab db $0,$2,$1,$0,$8,$A,$9,$8,$4,$6,$5,$4,$0,$2,$1,$0
        db $1,$0,$0,$2,$9,$8,$8,$A,$5,$4,$4,$6,$1,$0,$0,$2
        db $2,$0,$0,$1,$A,$8,$8,$9,$6,$4,$4,$5,$2,$0,$0,$1
        db $0,$1,$2,$0,$8,$9,$A,$8,$4,$5,$6,$4,$0,$1,$2,$0
        db $4,$6,$5,$4,$0,$2,$1,$0,$0,$2,$1,$0,$8,$A,$9,$8
        db $5,$4,$4,$6,$1,$0,$0,$2,$1,$0,$0,$2,$9,$8,$8,$A
        db $6,$4,$4,$5,$2,$0,$0,$1,$2,$0,$0,$1,$A,$8,$8,$9
        db $4,$5,$6,$4,$0,$1,$2,$0,$0,$1,$2,$0,$8,$9,$A,$8
        db $8,$A,$9,$8,$0,$2,$1,$0,$0,$2,$1,$0,$4,$6,$5,$4
        db $9,$8,$8,$A,$1,$0,$0,$2,$1,$0,$0,$2,$5,$4,$4,$6
        db $A,$8,$8,$9,$2,$0,$0,$1,$2,$0,$0,$1,$6,$4,$4,$5
        db $8,$9,$A,$8,$0,$1,$2,$0,$0,$1,$2,$0,$4,$5,$6,$4
        db $0,$2,$1,$0,$4,$6,$5,$4,$8,$A,$9,$8,$0,$2,$1,$0
        db $1,$0,$0,$2,$5,$4,$4,$6,$9,$8,$8,$A,$1,$0,$0,$2
        db $2,$0,$0,$1,$6,$4,$4,$5,$A,$8,$8,$9,$2,$0,$0,$1
        db $0,$1,$2,$0,$4,$5,$6,$4,$8,$9,$A,$8,$0,$1,$2,$0

; A = mouse buttons now: bit 1 left (port 0 fire), bit 0 right (port 1 fire).
        code
read_buttons ldab P2
        clra
        bitb #$02
        bne .l
        oraa #$02
.l      bitb #$04
        bne .r
        oraa #$01
.r      rts

; Reports buttons and motion by the mouse mode.
        code
mouse_report tim F_JOY0|F_MOFF,flags
        beq .on
        ldd #0                  ; port 0 is no mouse now
        std accx
        std accy
        rts
.on     jsr read_buttons
        cmpa btnlast
        beq .motion
        jsr buttons_changed
.motion ldab msmode
        bne .notrel
        jmp rel_motion
.notrel decb
        bne .key
        jmp abs_motion
.key    jmp key_motion

; A = buttons now, different from btnlast.
        code
buttons_changed staa t_now
        eora btnlast
        staa t_chg
        tim BA_KEYS,btnact
        bne .keys
        ldab msmode
        cmpb #MM_KEY
        beq .keys
        cmpb #MM_ABS
        beq .abs
        ldaa t_now              ; relative: a packet now, paused or not
        jsr send_rel
        bcc .r
        ldaa t_now
        staa btnlast
.r      rts
.keys   ldaa #2                 ; buttons as keys: left 0x74, right 0x75
        jsr q_fits
        bcc .r
        ldaa t_chg
        bita #$02
        beq .kr
        ldaa #$74
        tim $02,t_now
        bne .k1
        oraa #$80
.k1     jsr q_put
.kr     ldaa t_chg
        bita #$01
        beq .kd
        ldaa #$75
        tim $01,t_now
        bne .k2
        oraa #$80
.k2     jsr q_put
.kd     ldaa t_now
        staa btnlast
        rts
.abs    clrb                    ; events %0000dcba: a right down, b right up,
        ldaa t_chg              ; c left down, d left up
        bita #$01
        beq .a2
        ldab #$01
        tim $01,t_now
        bne .a2
        ldab #$02
.a2     ldaa t_chg
        bita #$02
        beq .a3
        tim $02,t_now
        beq .a4
        orab #$04
        bra .a3
.a4     orab #$08
.a3     tba
        oraa absbtn
        staa absbtn
        ldaa t_now
        staa btnlast
        tba
        andb #$05               ; presses
        beq .nopr
        tim BA_PRESS,btnact
        bne .rep
.nopr   anda #$0A               ; releases
        beq .r2
        tim BA_RELEASE,btnact
        beq .r2
.rep    jmp send_abs
.r2     rts

; Absolute report 0xF7 when it fits; the button events are then cleared.
        code
send_abs ldaa #6
        jsr q_fits
        bcc .r
        ldaa #$F7
        jsr q_put
        ldaa absbtn
        jsr q_put
        clr absbtn
        ldaa absx
        jsr q_put
        ldaa absx+1
        jsr q_put
        ldaa absy
        jsr q_put
        ldaa absy+1
        jmp q_put
.r      rts

; Relative packet with buttons A (%LR), taking up to +-127 of the motion per
; axis; C set when queued.
        code
send_rel staa t_code
        ldaa #3
        jsr q_fits
        bcc .r
        ldaa t_code
        oraa #$F8
        jsr q_put
        jsr mouse_sample        ; the mouse keeps moving meanwhile
        ldx #accx
        jsr take_delta
        jsr q_put
        jsr mouse_sample
        ldx #accy
        jsr take_delta
        tim F_YBOT,flags
        beq .top
        nega
.top    jsr q_put
        sec
.r      rts

; X -> a motion count: A = up to +-127 of it, which the count loses.
        code
take_delta ldd 0,x
        tsta
        bmi .neg
        bne .pmax
        tstb
        bpl .take
.pmax   ldab #127
        bra .take
.neg    cmpa #$FF
        bne .nmax
        cmpb #$81
        bcc .take
.nmax   ldab #$81
.take   stab t_want
        clra
        tstb
        bpl .pos
        deca
.pos    std t_d16
        ldd 0,x
        subd t_d16
        std 0,x
        ldaa t_want
        rts

; Relative mode: a packet once the motion reaches the threshold on an axis,
; sent only when the line is free, so that motion gathers meanwhile.
        code
rel_motion tim F_PAUSE,flags
        bne .r
        ldaa txcount
        oraa txrem
        bne .r
        ldx #accx
        ldab thrx
        jsr over_thresh
        bcs .send
        ldx #accy
        ldab thry
        jsr over_thresh
        bcc .r
.send   ldaa btnlast
        jmp send_rel
.r      rts

; X -> a motion count, B = threshold: C set when |count| >= threshold.
        code
over_thresh stab t_want
        ldd 0,x
        bpl .p
        coma
        comb
        addd #1
.p      tsta
        bne .yes
        cmpb t_want
        bcc .yes
        clc
        rts
.yes    sec
        rts

; Absolute mode: each scale's worth of motion moves the position by one,
; within 0 and the maxima.
        code
abs_motion ldx #accx
        ldab sclx
        jsr take_step
        ldx #absx
        tsta
        beq .y
        bmi .xl
        jsr pos_up
        bra .y
.xl     jsr pos_down
.y      ldx #accy
        ldab scly
        jsr take_step
        tim F_YBOT,flags
        beq .top
        nega
.top    ldx #absy
        tsta
        beq .r
        bmi .yl
        jmp pos_up
.yl     jmp pos_down
.r      rts

; X -> motion count, B = clicks per step: A = 1 or -1 when a step comes off
; the count, else 0.
        code
take_step stab t_d16+1
        clr t_d16
        ldd 0,x
        subd t_d16
        bmi .neg
        std 0,x
        ldaa #1
        rts
.neg    ldd 0,x
        addd t_d16
        bgt .none
        std 0,x
        ldaa #$FF
        rts
.none   clra
        rts

; X -> a position, its maximum 4 bytes on.
        code
pos_up  ldd 0,x
        subd 4,x
        bcc .r                  ; at the maximum
        ldd 0,x
        addd #1
        std 0,x
.r      rts

        code
pos_down ldd 0,x
        beq .r
        subd #1
        std 0,x
.r      rts

; Mouse keycode mode: cursor key pairs per delta of motion.
        code
key_motion ldaa #4
        jsr q_fits
        bcc .r
        ldx #accx
        ldab kdx
        jsr take_step
        tsta
        beq .y
        ldab #$4D               ; right
        tsta
        bpl .xk
        ldab #$4B               ; left
.xk     jsr key_pair
.y      ldx #accy
        ldab kdy
        jsr take_step
        tsta
        beq .r
        ldab #$50               ; down: toward the user, whatever the y origin
        tsta
        bpl .yk
        ldab #$48               ; up
.yk     jmp key_pair
.r      rts

; Queues make code B and its break code.
key_pair tba
        jsr q_put
        oraa #$80
        jmp q_put

; =============================================================================
; Joysticks.

; A = joystick 0 as %f000dddd (dddd: up 1, down 2, left 4, right 8).
        code
read_joy0 ldaa P4
        coma
        anda #$0F
        ldab P2
        bitb #$02
        bne .r
        oraa #$80
.r      rts

; A = joystick 1; its fire line counts only when the mouse does not own it.
        code
read_joy1 ldaa P4
        coma
        lsra
        lsra
        lsra
        lsra
        tim F_JOY0|F_MOFF,flags
        beq .r
        ldab P2
        bitb #$04
        bne .r
        oraa #$80
.r      rts

; 10 ms tick: the clock, then the joystick work of the mode.
        code
tick_service tst ticks
        beq .r
        dec ticks
        jsr clock_tick
        jsr mouse_sample
        ldab joymode
        cmpb #JM_MONITOR
        bcs .joy
        bne .r                  ; fire-button monitoring: the clock only
        jmp mon_tick
.joy    tim F_JOFF,flags
        bne .r
        tstb
        beq joy_events
        cmpb #JM_KEYCODE
        bne .r
        jmp joy_keys
.r      rts

; Event mode: a packet for each change of a stick.
        code
joy_events jsr read_joy1
        cmpa joylast1
        beq .j0
        ldab #$FF
        jsr joy_packet
        bcc .j0
        staa joylast1
.j0     tim F_JOY0,flags
        beq .r
        jsr read_joy0
        cmpa joylast0
        beq .r
        ldab #$FE
        jsr joy_packet
        bcc .r
        staa joylast0
.r      rts

; Header B and state A; C set when queued. Keeps A.
        code
joy_packet psha
        ldaa #2
        jsr q_fits
        pula
        bcc .r
        psha
        tba
        jsr q_put
        pula
        jsr q_put
        sec
.r      rts

; Keycode mode: joystick 0 as cursor keys with repeat, the fire buttons as
; keys 0x74 (joystick 0) and 0x75 (joystick 1).
        code
joy_keys jsr read_joy0
        staa t_now
        eora joylast0
        bpl .f1
        ldaa #$74
        ldab t_now
        bmi .m0
        oraa #$80
.m0     jsr key_out
        bcc .f1
        eim $80,joylast0        ; this fire change is reported
.f1     jsr read_joy1
        staa t_chg
        eora joylast1
        bpl .axes
        ldaa #$75
        ldab t_chg
        bmi .m1
        oraa #$80
.m1     jsr key_out
        bcc .axes
        eim $80,joylast1
.axes   ldaa #4                 ; both axes' pairs must fit, else next tick
        jsr q_fits
        bcc .r
        ldaa #$0C
        ldx #jx_rec
        jsr joy_axis
        ldaa #$03
        ldx #jy_rec
        jsr joy_axis
        ldaa joylast0
        anda #$80
        ldab t_now
        andb #$0F
        aba
        staa joylast0
.r      rts

; Queues key A; C set when queued.
        code
key_out psha
        ldaa #1
        jsr q_fits
        pula
        bcc .r
        jsr q_put
        sec
.r      rts

; One axis of keycode mode. A = its switch mask, X -> its record (R, T, V,
; elapsed tenths, tenths to the next pair, ticks). A pair at once when a
; switch closes; then one every T tenths until R tenths have passed, and
; every V tenths after that (with R = 0, every V tenths).
        code
joy_axis staa t_code
        anda t_now
        beq .r
        staa t_bit              ; the closed switch
        ldab joylast0
        andb t_code
        cba
        beq .held
        jsr axis_pair
        clr 3,x
        clr 5,x
        ldaa 0,x
        beq .vel
        ldaa 1,x
        bra .setn
.vel    ldaa 2,x
.setn   jsr at_least_1
        staa 4,x
        rts
.held   inc 5,x
        ldaa 5,x
        cmpa #10
        bcs .r
        clr 5,x
        ldaa 3,x
        inca
        beq .sat
        staa 3,x
.sat    dec 4,x
        bne .r
        jsr axis_pair
        ldaa 0,x
        beq .v
        ldaa 3,x
        cmpa 0,x
        bcc .v
        ldaa 1,x
        bra .n
.v      ldaa 2,x
.n      jsr at_least_1
        staa 4,x
.r      rts

; The cursor key pair of switch t_bit. Keeps X.
        code
axis_pair ldaa t_bit
        ldab #$48               ; up
        bita #$01
        bne .go
        ldab #$50               ; down
        bita #$02
        bne .go
        ldab #$4B               ; left
        bita #$04
        bne .go
        ldab #$4D               ; right
.go     jmp key_pair

; Joystick monitoring: both sticks every `rate' ticks, two bytes.
        code
mon_tick tim F_PAUSE,flags
        bne .r
        dec mon_count
        bne .r
        ldaa mon_rate
        staa mon_count
        ldaa #2
        jsr q_fits
        bcc .r                  ; the line is behind: this sample is dropped
        jsr read_joy1
        staa t_chg
        jsr read_joy0
        staa t_now
        clra                    ; %000000xy: x joystick 0 fire, y joystick 1 fire
        tst t_now
        bpl .a
        oraa #$02
.a      tst t_chg
        bpl .b
        oraa #$01
.b      jsr q_put
        ldaa t_now              ; joystick 0 switches high, joystick 1 low
        asla
        asla
        asla
        asla
        ldab t_chg
        andb #$0F
        aba
        jmp q_put
.r      rts

; Fire-button monitoring: the port 1 fire line every 160 cycles, by the free
; running counter; 8 samples a byte, the earliest in bit 7.
        code
fire_sample tim F_PAUSE,flags
        beq .run
        ldd FRCH                ; paused: sampling resumes from now
        std fire_due
        rts
.run    ldd FRCH
        subd fire_due
        bmi .r
        ldd fire_due
        addd #160
        std fire_due
        ldaa P2
        coma
        lsra
        lsra
        lsra                    ; bit 2 (1 = pressed) into C
        rol fire_bits
        dec fire_n
        bne .r
        ldaa #8
        staa fire_n
        ldaa #1
        jsr q_fits
        bcc .r
        ldaa fire_bits
        jmp q_put
.r      rts

; =============================================================================
; Time of day.

; One tick; every 100 ticks a second, carried in BCD up to the year.
        code
clock_tick ldaa subsec
        inca
        staa subsec
        cmpa #100
        bcs .r
        clr subsec
        ldaa clk_ss
        adda #1
        daa
        staa clk_ss
        cmpa #$60
        bcs .r
        clr clk_ss
        ldaa clk_mi
        adda #1
        daa
        staa clk_mi
        cmpa #$60
        bcs .r
        clr clk_mi
        ldaa clk_hh
        adda #1
        daa
        staa clk_hh
        cmpa #$24
        bcs .r
        clr clk_hh
        jsr month_days
        staa t_code
        ldaa clk_dd
        adda #1
        daa
        staa clk_dd
        cmpa t_code
        bls .r
        ldaa #1
        staa clk_dd
        ldaa clk_mm
        adda #1
        daa
        staa clk_mm
        cmpa #$12
        bls .r
        ldaa #1
        staa clk_mm
        ldaa clk_yy
        adda #1
        daa
        staa clk_yy
.r      rts

; A = the last day (BCD) of month clk_mm; February has 29 days in years that
; are multiples of 4 (00 included). A month out of range counts 31.
        code
month_days ldab clk_mm
        cmpb #$10
        bcs .lo
        subb #6                 ; BCD 10-12 to 10-12
.lo     tstb
        beq .bad
        cmpb #12
        bhi .bad
        ldx #mdays-1
        abx
        ldaa 0,x
        cmpb #2
        bne .r
        ldaa clk_yy
        anda #$0F
        ldab clk_yy
        lsrb
        lsrb
        lsrb
        andb #$1E               ; twice the tens digit (10 is 2 modulo 4)
        aba
        anda #3
        bne .feb
        ldaa #$29
        rts
.feb    ldaa #$28
        rts
.bad    ldaa #$31
.r      rts

mdays   db $31,$28,$31,$30,$31,$30,$31,$31,$30,$31,$30,$31

romend  ds 0
        if ($FFEE - romend) & $80000000
        fail "code runs into the vectors"
        endc

; =============================================================================
; Vectors. The unused interrupts lead to the reset entry; the trap vector
; points to the top byte of internal RAM.
        code
        * = $FFEE
        dw $00FF                ; trap (undefined opcode)
        dw sci_isr              ; serial interface
        dw reset                ; timer overflow
        dw oc_isr               ; output compare
        dw reset                ; input capture
        dw reset                ; IRQ1
        dw reset                ; SWI
        dw reset                ; NMI
        dw reset                ; reset
