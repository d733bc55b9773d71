; compare: done 03h-03h 30h-31h
; INT0 edge-triggered (IT0) and INT1 level-triggered, driven low through
; the port latches P3.2 and P3.3. The INT0 routine counts in R3; the INT1
; routine counts in R4 and lets its pin go high again after the third
; time, so that the level interrupt comes back until then.
        org 0
        ljmp main
        org 0003h
        inc r3
        reti
        org 0013h
        inc r4
        cjne r4,#3,still
        setb p3.3
still:  reti
        org 30h
main:   setb it0
        setb ex0
        setb ex1
        setb ea
        mov r7,#4
pulse:  clr p3.2                ; a falling edge
        nop
        nop
        setb p3.2
        inc r2
        djnz r7,pulse
        clr ex0
        clr p3.2                ; an edge while disabled: IE0 waits
        setb p3.2
        mov 30h,tcon
        clr p3.3                ; INT1 low
wait:   inc r5
        cjne r4,#3,wait
        setb ex0                ; the waiting IE0 now
loop:   inc r2
        mov 31h,tcon
        cjne r3,#5,loop
        clr ea
done:   sjmp done
