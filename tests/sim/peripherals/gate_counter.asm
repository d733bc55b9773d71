; compare: done 30h-34h
; GATE and counting: timer 0 in mode 1 with GATE runs only while INT0
; (P3.2) is high, which the program switches through the port latch;
; timer 1 counts the falling edges of T1 (P3.5), which the program makes
; with CPL P3.5; timer 0 also counts T0 (P3.4) edges in a second phase.
        org 0
        ljmp main
        org 30h
main:   mov tmod,#59h           ; timer 1: counter, mode 1; timer 0: GATE, mode 1
        setb tr0
        setb tr1
        mov r7,#20
again:  cpl p3.5                ; one edge every second time round
        nop
        djnz r7,again
        clr p3.2                ; INT0 low: timer 0 stops
        mov r7,#10
low:    cpl p3.5
        djnz r7,low
        setb p3.2
        mov 30h,tl0
        mov 31h,th0
        mov 32h,tl1
        clr tr0
        mov tmod,#55h           ; both counters, mode 1
        mov tl0,#0fch
        mov th0,#0ffh
        setb tr0
        mov r7,#12
edges:  clr p3.4
        setb p3.4
        cpl p3.5
        djnz r7,edges
        nop
        nop
        mov 33h,tl0
        mov 34h,tl1
done:   sjmp done
