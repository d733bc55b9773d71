; compare: done 03h-03h
; Timer 0 in mode 0 (13 bits) and timer 1 in mode 1 (16 bits), both with
; their interrupts; the main loop counts in R2, the interrupts in R3 (timer
; 0, not reloaded) and R4 (timer 1, reloaded to 0FF80h).
        org 0
        ljmp main
        org 000bh
        inc r3
        reti
        org 001bh
        mov th1,#0ffh
        mov tl1,#80h
        inc r4
        reti
        org 30h
main:   mov tmod,#10h           ; timer 1 mode 1, timer 0 mode 0
        mov th0,#0ffh           ; 13 bits: TH0 and the low 5 bits of TL0
        mov tl0,#10h
        mov th1,#0ffh
        mov tl1,#0c0h
        setb et0
        setb et1
        setb ea
        setb tr0
        setb tr1
loop:   inc r2
        mov a,tl0
        add a,r2
        mov 30h,a
        cjne r3,#4,loop         ; until timer 0 has overflowed four times
        clr ea
done:   sjmp done
