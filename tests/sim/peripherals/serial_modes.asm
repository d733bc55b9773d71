; compare: done 02h-03h 30h-30h
; The serial port's transmitter in each mode, in turn: mode 0 (shift
; register, a bit a machine cycle), mode 2 (9 bits at 1/64 of the clock,
; then 1/32 with SMOD), mode 1 and mode 3 (timer 1 in mode 2 the baud
; clock, TH1 0FFh: the fastest). Each byte is sent when TI says the last
; has gone; the serial interrupt counts in R3 and clears TI, the main loop
; waits on R3. TB8 alternates in the 9-bit modes.
        org 0
        ljmp main
        org 0023h
        jnb ti,rx
        clr ti
        inc r3
rx:     reti
        org 30h
main:   mov tmod,#20h
        mov th1,#0ffh
        mov tl1,#0ffh
        setb tr1
        setb es
        setb ea
        mov dptr,#modes
next:   clr a
        movc a,@a+dptr
        cjne a,#0ffh,mode
        sjmp stop
mode:   mov scon,a
        inc dptr
        clr a
        movc a,@a+dptr
        orl pcon,a              ; SMOD
        inc dptr
        mov r3,#0
        mov sbuf,#55h
wait1:  cjne r3,#1,wait1
        cpl tb8
        mov sbuf,#0a3h
wait2:  cjne r3,#2,wait2
        inc r2
        sjmp next
stop:   clr ea
        mov 30h,scon
done:   sjmp done
; SCON values (0FFh ends) and the bit SMOD for each (once set it stays).
modes:  db 00h, 0, 80h, 0, 80h, 80h, 40h, 0, 40h, 80h, 0c8h, 0, 0ffh
