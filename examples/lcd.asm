; lcd.asm - "hello" on the default board's 16 x 2 LCD, in 4-bit mode.
;
; The LCD's controller (44780 type) has RS on P3.5, R/W on P3.6, E on
; P3.7 and its data lines D4-D7 on P2.4-P2.7 (P2.0-P2.3 select the
; digits and stay high). After power-on the controller is busy for 10 ms;
; the program waits 15 ms, wakes it in 8-bit mode three times, switches
; it to 4 bits, sets two lines, turns the display on, clears it and
; writes "hello" on the first line and "8051" on the second. Every byte
; goes as two nibbles, the high one first, each latched by a pulse on E;
; the program waits out each instruction's execution time (1.52 ms for a
; clear, 37 us for the rest) instead of reading the busy flag.
;
; Run it:  kasm51-sim lcd.asm --board default --until done --dump
;
; expect: lcd.line1="hello" lcd.line2="8051"
; expect: lcd="hello\n8051"
; sim: --board default
;
rs      equ     0B5h            ; P3.5
rw      equ     0B6h            ; P3.6
en      equ     0B7h            ; P3.7
;
        org     0
        clr     rw              ; writes only
        clr     en
        mov     r6, #30         ; 15 ms: the controller's power-on
wake:   acall   wait500
        djnz    r6, wake
        clr     rs              ; instructions
        mov     a, #30h         ; function set, 8 bits: three times
        acall   nibble
        acall   wait5ms
        mov     a, #30h
        acall   nibble
        acall   wait500
        mov     a, #30h
        acall   nibble
        acall   wait500
        mov     a, #20h         ; function set, 4 bits
        acall   nibble
        acall   wait500
        mov     a, #28h         ; 4 bits, two lines, 5 x 8 dots
        acall   command
        mov     a, #0Ch         ; display on, no cursor
        acall   command
        mov     a, #06h         ; entry mode: the address counts up
        acall   command
        mov     a, #01h         ; clear (1.52 ms)
        acall   command
        acall   wait5ms
        mov     dptr, #hello
        acall   text
        mov     a, #0C0h        ; the second line: DDRAM address 40h
        acall   command
        mov     dptr, #chip
        acall   text
done:   sjmp    done
;
; Writes the characters at DPTR up to a zero byte.
text:   clr     a
        movc    a, @a+dptr
        jz      text_end
        setb    rs              ; data
        acall   byte
        clr     rs
        inc     dptr
        sjmp    text
text_end: ret
;
; An instruction A, then its 37 us (and more).
command: clr    rs
;
; A byte A in two nibbles, then the wait of a fast instruction.
byte:   push    acc
        acall   nibble
        pop     acc
        swap    a
        acall   nibble
wait500: mov    r7, #250        ; 500 machine cycles: 0.5 ms at 12 MHz
        djnz    r7, $
        ret
;
; The high nibble of A on D4-D7, latched by a pulse on E.
nibble: orl     a, #0Fh         ; the digits' selects stay high
        mov     p2, a
        setb    en
        clr     en
        ret
;
wait5ms: mov    r6, #10
w5:     acall   wait500
        djnz    r6, w5
        ret
;
hello:  db      'h','e','l','l','o', 0
chip:   db      '8','0','5','1', 0
;
        end
