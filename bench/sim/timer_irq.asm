; The benchmark's timer-interrupt program: timer 0 in mode 2 interrupts
; every 100 machine cycles; its routine counts the ticks (R2) and the
; hundreds (R4); the main loop meanwhile does arithmetic on R5 and RAM.
        org 0
        ljmp main
        org 000bh
        inc r2
        djnz r3,out
        inc r4
out:    reti
        org 30h
main:   mov sp,#5fh
        mov tmod,#02h
        mov th0,#156            ; 256 - 100
        mov tl0,#156
        mov r3,#100
        mov ie,#82h
        setb tr0
loop:   mov a,r5
        add a,#7
        mov r5,a
        xrl a,r2
        mov 30h,a
        sjmp loop
