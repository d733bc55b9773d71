; compare: done 40h-45h
; The timers in each mode, without interrupts: the program waits on the
; overflow flags and logs at @R0 from 40h on what does not hang on the
; machine cycle in which the wait ends: the high bytes after the overflow,
; the reload value, the flags.
;   mode 0 (13 bits) on timer 0, mode 1 (16 bits) on timer 1,
;   mode 2 (8 bits reloaded) on timer 0, three overflows,
;   mode 3: TL0 on TR0 and TF0, TH0 on TR1 and TF1, timer 1 beside them.
        org 0
        mov r0,#40h
        mov tmod,#00h           ; mode 0
        mov th0,#0ffh
        mov tl0,#10h            ; TL0's top three bits are undefined in mode 0
        setb tr0
        jnb tf0,$
        clr tr0
        clr tf0
        mov @r0,th0
        inc r0
        mov tmod,#10h           ; timer 1 mode 1
        mov th1,#0ffh
        mov tl1,#0c0h
        setb tr1
        jnb tf1,$
        clr tr1
        clr tf1
        mov @r0,th1
        inc r0
        mov tmod,#02h           ; timer 0 mode 2
        mov th0,#0f0h
        mov tl0,#0f0h
        setb tr0
        mov r7,#3
over:   jnb tf0,$
        clr tf0
        djnz r7,over
        clr tr0
        mov a,tl0
        anl a,#0f0h
        mov @r0,a
        inc r0
        mov @r0,th0
        inc r0
        mov tmod,#23h           ; timer 0 mode 3, timer 1 mode 2
        mov tl0,#0e0h
        mov th0,#0d0h
        mov th1,#0f0h
        mov tl1,#0
        setb tr0
        setb tr1
        jnb tf1,$               ; TH0's overflow
        mov a,th0
        anl a,#0f0h
        mov @r0,a
        inc r0
        mov a,tcon
        mov @r0,a
        inc r0
        mov tmod,#00h           ; out of mode 3 before TR1 goes
        clr tr0
        clr tr1
        mov tcon,#0
done:   sjmp done
