; timer.asm - interrupt vectors, a timer 0 tick and a serial transmitter.
;
; The vector table holds a jump at every interrupt address of the 8051
; (0003h, 000Bh, 0013h, 001Bh, 0023h); the unused ones return at once.
; main sets up:
;   timer 0 in mode 1 (16 bits), reloaded by its interrupt every 1000
;     machine cycles; each tick is counted in "ticks" and toggles P1.0;
;   the serial port in mode 1 (8 data bits), timer 1 in mode 2 as its baud
;     rate generator (TH1 = 0FDh: 9600 baud at 11.0592 MHz); the serial
;     interrupt sends the text "ok" byte by byte, taking the next one from
;     the DB table "greeting" each time the previous one has gone, and
;     sets the flag txdone (bit 00h, that is 20h.0) after the last one.
; It waits until timer 0 has ticked five times, stops timer 0, waits for
; txdone, and stays in the loop at "done".
;
; Result, in the loop at "done":
;   30h = 05h     the ticks counted by the timer 0 interrupt
;   31h = 02h     the bytes of "ok" sent by the serial interrupt
;   20h = 01h     txdone set, the other flags of 20h clear
;   P1 (90h) = 0FEh   P1.0 toggled five times from its reset value 1
;   TMOD (89h) = 21h, SCON (98h) = 50h, TH1 (8Dh) = 0FDh
;   and the serial line has carried the two bytes "ok"
;
; What `make check` checks with kasm51-sim --expect when the program
; has stopped in its final loop:
; expect: iram[30h]=05h iram[31h]=02h iram[20h]=01h P1=0FEh
; expect: TMOD=21h SCON=50h TH1=0FDh serial="ok"
;
ticks   data 30h                ; timer 0 interrupts so far
sent    data 31h                ; bytes sent by the serial interrupt
wanted  data 5                  ; the ticks to wait for
flags   data 20h                ; bit-addressable flags; bit 0 is txdone
txdone  equ 00h                 ; set when the whole text has gone
;
        org 0                   ; reset
        ljmp main
        org 0003h               ; external interrupt 0
        reti
        org 000bh               ; timer 0 overflow
        ljmp tick
        org 0013h               ; external interrupt 1
        reti
        org 001bh               ; timer 1 overflow (the baud rate clock)
        reti
        org 0023h               ; serial port: a byte sent or received
        ljmp serial
;
        org 30h
main:   mov sp,#5fh
        mov ticks,#0
        mov sent,#0
        mov flags,#0
        mov tmod,#21h           ; timer 1 mode 2, timer 0 mode 1
        mov th0,#0fch           ; 10000h - 1000 = 0FC18h
        mov tl0,#18h
        mov th1,#0fdh           ; 9600 baud
        mov tl1,#0fdh
        mov scon,#50h           ; serial mode 1, receiver on
        setb tr1
        setb tr0
        setb et0
        setb es
        setb ea
        setb ti                 ; "transmitter empty": sends the first byte
wait:   mov a,ticks
        cjne a,#wanted,wait
        clr tr0
        jnb txdone,$            ; until the serial interrupt has sent all
        clr ea
done:   sjmp done
;
; Timer 0: reload for the next 1000 cycles, count, toggle P1.0.
tick:   mov th0,#0fch
        mov tl0,#18h
        inc ticks
        cpl p1.0
        reti
;
; Serial port: when the transmitter is empty, send the next byte of the
; text; at its terminating 0 set txdone. Received bytes are dropped.
serial: push acc
        push psw
        push dpl
        push dph
        clr ri
        jnb ti,ser_end
        clr ti
        mov a,sent
        mov dptr,#greeting
        movc a,@a+dptr
        jz last                 ; the whole text has gone
        mov sbuf,a
        inc sent
        sjmp ser_end
last:   setb txdone
ser_end: pop dph
        pop dpl
        pop psw
        pop acc
        reti
;
greeting: db 'o','k',0
        end
