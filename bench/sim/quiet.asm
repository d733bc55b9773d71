; The benchmark's quiet loop: nothing ticks and interrupts are off (EA
; clear), so every instruction is the core's alone: INC, ADD, MOV and
; DJNZ on registers and internal RAM, without end.
        org 0
main:   mov r2,#0
loop:   mov r7,#200
inner:  inc r2
        mov a,r2
        add a,30h
        mov 30h,a
        inc 31h
        djnz r7,inner
        sjmp loop
        end
