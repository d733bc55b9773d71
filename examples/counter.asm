; counter.asm - a counter on the default board's four 7-segment digits.
;
; The digits are common anode: a segment lights while its pin of P0 is
; low (a on P0.0 ... g on P0.6, the point on P0.7) and its digit's select
; on P2.0 (leftmost) ... P2.3 is low. The program counts from 0000 to
; 0025 in BCD (31h:30h), showing each count for about 20 ms by lighting
; one digit at a time, about half a millisecond each, over and over: the
; eye sees all four at once. The last count stays on for about 30 ms more,
; then the program stops at "done".
;
; Run it:  kasm51-sim counter.asm --board default --until done --dump
;
; expect: seg="0025" iram[30h]=25h iram[31h]=00h
; sim: --board default
;
        org     0
        mov     30h, #0         ; the count, four BCD digits in 31h:30h
        mov     31h, #0
next:   mov     r7, #10         ; rounds of the four digits for each count
show:   acall   refresh
        djnz    r7, show
        mov     a, 30h
        cjne    a, #25h, count
        mov     r7, #15         ; the last count, for the eye
last:   acall   refresh
        djnz    r7, last
done:   sjmp    done
;
count:  add     a, #1
        da      a
        mov     30h, a
        sjmp    next
;
; One round: each digit lit alone for about 0.5 ms, the leftmost first.
refresh: mov     r0, #31h        ; the high byte holds the two left digits
        mov     r2, #0FEh       ; select pattern: P2.0 low (P2.4-P2.7 stay high)
        mov     r3, #2
byte:   mov     a, @r0
        swap    a
        acall   digit
        mov     a, @r0
        acall   digit
        dec     r0
        djnz    r3, byte
        ret
;
; Lights the digit A (its low nibble) at the select in R2, then moves R2 on.
digit:  anl     a, #0Fh
        mov     dptr, #segments
        movc    a, @a+dptr
        mov     p0, a
        mov     p2, r2
        mov     r1, #250        ; 500 machine cycles lit
        djnz    r1, $
        mov     p2, #0FFh       ; dark between two digits: no ghost
        mov     a, r2
        rl      a
        mov     r2, a
        ret
;
; 0-9, segments a (bit 0) to g (bit 6), low lights them.
segments: db      0C0h, 0F9h, 0A4h, 0B0h, 99h, 92h, 82h, 0F8h, 80h, 90h
;
        end
