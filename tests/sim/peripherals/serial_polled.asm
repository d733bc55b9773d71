; compare: done 40h-41h 30h-30h
; The transmitter in each mode without interrupts: mode 0 (shift
; register), mode 2 (1/64 of the clock, then 1/32 with SMOD), mode 1 and
; mode 3 (timer 1 in mode 2, TH1 0FFh), TB8 alternating in the 9-bit
; modes. After each byte written to SBUF the program counts the rounds of
; its 3-cycle wait for TI and logs the count at @R0 from 40h on.
        org 0
        mov tmod,#20h
        mov th1,#0ffh
        mov tl1,#0ffh
        setb tr1
        mov r0,#40h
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
wait1:  inc r3
        jnb ti,wait1
        clr ti
        mov @r0,3
        inc r0
        cpl tb8
        mov r3,#0
        mov sbuf,#0a3h
wait2:  inc r3
        jnb ti,wait2
        clr ti
        mov @r0,3
        inc r0
        sjmp next
stop:   mov 30h,scon
done:   sjmp done
; SCON values (0FFh ends) and the bit SMOD for each (once set it stays).
modes:  db 00h, 0, 80h, 0, 80h, 80h, 40h, 0, 40h, 80h, 0c8h, 0, 0ffh
