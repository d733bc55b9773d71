; compare: done 03h-04h
; Timer 0 in mode 2 (8 bits, reloaded from TH0) with its interrupt, then in
; mode 3: TL0 an 8-bit timer run by TR0 with TF0, TH0 one run by TR1 with
; TF1 and timer 1's vector; timer 1 first in mode 2 without interrupt,
; then held in mode 3.
        org 0
        ljmp main
        org 000bh
        inc r3
        reti
        org 001bh
        inc r4
        reti
        org 30h
main:   mov tmod,#22h           ; both in mode 2
        mov th0,#0f0h
        mov tl0,#0f0h
        mov th1,#0c0h
        mov tl1,#0c0h
        setb et0
        setb ea
        setb tr0
        setb tr1
wait:   inc r2
        cjne r3,#6,wait         ; six overflows of timer 0
        clr tr0
        mov tmod,#33h           ; timer 0 mode 3, timer 1 held in mode 3
        clr tf1                 ; from timer 1's overflows so far
        mov tl0,#0e0h
        mov th0,#0d0h
        setb et1                ; now TH0's overflow
        setb tr0
loop:   inc r5
        mov a,th0
        xrl a,tl0
        mov 31h,a
        mov 32h,tl1
        cjne r4,#3,loop         ; until TH0 has overflowed three times
        clr ea
done:   sjmp done
