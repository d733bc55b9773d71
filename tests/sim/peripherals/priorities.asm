; compare: done 40h-4Fh
; Two priority levels: timer 1 is high (IP.PT1), timer 0 and INT0 low.
; Each routine logs its number at @R1 (bank 1's R1, from 40h on).
;  1. TF1, IE0 and TF0 are set while EA is clear: timer 1 goes first (the
;     high level), then INT0 before timer 0 (the polling order): 3 1 2.
;  2. The timer 0 routine spins for 200 cycles while timer 1 runs: timer
;     1's overflow interrupts it (and stops timer 1): 2 3 12h.
;  3. The timer 1 routine sets TF0 and spins: the low level waits for the
;     high one's RETI: 3 13h 2.
phase   data 30h
        org 0
        ljmp main
        org 0003h
        ljmp int0
        org 000bh
        ljmp t0
        org 001bh
        ljmp t1
        org 40h
int0:   push psw
        push acc
        mov psw,#08h
        mov a,#1
        acall log
        pop acc
        pop psw
        reti
t0:     push psw
        push acc
        mov psw,#08h
        mov a,#2
        acall log
        mov a,phase
        cjne a,#2,t0end
        mov r7,#100             ; 200 cycles
spin:   djnz r7,spin
        mov a,#12h
        acall log
t0end:  pop acc
        pop psw
        reti
t1:     push psw
        push acc
        mov psw,#08h
        mov a,#3
        acall log
        clr tr1
        mov a,phase
        cjne a,#3,t1end
        setb tf0                ; low: waits for this routine's RETI
        mov r7,#10
spin1:  djnz r7,spin1
        mov a,#13h
        acall log
t1end:  pop acc
        pop psw
        reti
; A at @R1 of the current bank, while there is room below 50h.
log:    cjne r1,#50h,room
        ret
room:   mov @r1,a
        inc r1
        ret
main:   mov sp,#60h
        mov 09h,#40h            ; bank 1's R1: the log
        mov tmod,#22h           ; both timers mode 2
        setb pt1
        setb it0
        setb ex0
        setb et0
        setb et1
        mov phase,#1
        clr p3.2                ; INT0's edge: IE0
        setb p3.2
        setb tf0
        setb tf1
        setb ea                 ; all three due at once
        mov a,#43h
        acall wait
        mov phase,#2
        mov th1,#0c0h
        mov tl1,#0c0h           ; 64 cycles to its overflow
        setb tr1
        setb tf0
        mov a,#46h
        acall wait
        mov phase,#3
        setb tf1
        mov a,#49h
        acall wait
        clr ea
done:   sjmp done
; Until the log reaches A.
wait:   cjne a,09h,wait
        ret
