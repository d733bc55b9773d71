; Two priority levels: timer 1 is high (IP.PT1), timer 0 and INT0 low.
; TF1, IE0 and TF0 are all set while EA is clear: timer 1 goes first (the
; high level), then INT0 before timer 0 (the polling order). Then the
; timer 0 routine runs long, so timer 1's overflows interrupt it. Each
; routine logs its number at @R1 (bank 1's R1, from 40h on).
        org 0
        ljmp main
        org 0003h
        ljmp int0
        org 000bh
        ljmp t0
        org 001bh
        ljmp t1
        org 30h
int0:   push psw
        mov psw,#08h
        mov @r1,#1
        inc r1
        pop psw
        reti
t0:     push psw
        mov psw,#08h
        mov @r1,#2
        inc r1
        mov r7,#40              ; long enough for timer 1 to overflow
spin:   djnz r7,spin
        mov @r1,#12h
        inc r1
        pop psw
        reti
t1:     push psw
        mov psw,#08h
        mov @r1,#3
        inc r1
        pop psw
        reti
main:   mov sp,#60h
        mov 09h,#40h            ; bank 1's R1: the log
        mov tmod,#22h           ; both timers mode 2
        mov th0,#80h
        mov tl0,#0f8h
        mov th1,#0a0h
        mov tl1,#0a0h
        setb pt1
        setb it0
        setb ex0
        setb et0
        setb et1
        clr p3.2                ; INT0's edge: IE0
        setb p3.2
        setb tf0
        setb tf1
        setb ea                 ; all three due at once
        setb tr0
        setb tr1
loop:   inc r2
        mov a,r2
        mov 38h,a
        sjmp loop
