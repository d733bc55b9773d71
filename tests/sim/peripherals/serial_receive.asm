; The receiver in mode 1 (timer 1 in mode 2, TH1 0FFh): the bytes on the
; line arrive one by one while REN is set; the serial interrupt stores
; each at @R0 from 40h on and clears RI.
        org 0
        ljmp main
        org 0023h
        jnb ri,tx
        clr ri
        mov @r0,sbuf
        inc r0
        inc r3
tx:     reti
        org 30h
main:   mov tmod,#20h
        mov th1,#0ffh
        mov tl1,#0ffh
        setb tr1
        mov r0,#40h
        mov scon,#50h
        setb es
        setb ea
loop:   inc r2
        mov a,r3
        mov 30h,a
        sjmp loop
