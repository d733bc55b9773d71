; div16.asm - 16-bit by 16-bit unsigned divide with remainder.
;
; The routine div16 divides R7:R6 by R5:R4 (high bytes in R7 and R5) by
; shifting and subtracting: sixteen times it shifts the next bit of the
; dividend into the remainder R3:R2 and takes the divisor away when it
; fits, setting that bit of the quotient, which replaces the dividend in
; R7:R6. It returns with C clear, or at once with C set and nothing
; changed when the divisor is 0.
;
; The main program divides three times, stores each quotient and remainder
; (high bytes first) and each returned carry, and stops in the loop at
; "done":
;   0D431h / 007Bh (54321 / 123): 40h..43h = 01h 0B9h 00h 4Eh (441 rest 78)
;   0FFFFh / 00FFh:               44h..47h = 01h 01h 00h 00h
;   1234h / 0 (refused):          48h..49h = 12h 34h, the dividend
;   the carries, bits 20h.0 to 20h.2: 20h = 04h, only the third set
;
; What `make check` checks with kasm51-sim --expect when the program
; has stopped in its final loop:
; expect: iram[40h]=01h iram[41h]=0B9h iram[42h]=00h iram[43h]=4Eh
; expect: iram[44h]=01h iram[45h]=01h iram[46h]=00h iram[47h]=00h
; expect: iram[48h]=12h iram[49h]=34h iram[20h]=04h
;
quot1   data 40h                ; quotient, then remainder, of each case
quot2   data 44h
quot3   data 48h
flags   data 20h                ; bit n: the carry of case n + 1
;
        org 0
        ljmp main
;
        org 30h
main:   mov sp,#5fh
        mov flags,#0
        mov r7,#0d4h            ; 54321 / 123
        mov r6,#31h
        mov r5,#0
        mov r4,#7bh
        lcall div16
        mov 00h,c
        mov r0,#quot1
        acall store
        mov r7,#0ffh            ; 65535 / 255
        mov r6,#0ffh
        mov r5,#0
        mov r4,#0ffh
        lcall div16
        mov 01h,c
        mov r0,#quot2
        acall store
        mov r7,#12h             ; 1234h / 0
        mov r6,#34h
        mov r5,#0
        mov r4,#0
        lcall div16
        mov 02h,c
        mov r0,#quot3
        mov a,r7                ; the dividend is left as it was
        mov @r0,a
        inc r0
        mov a,r6
        mov @r0,a
done:   sjmp done
;
; @R0.. = R7, R6, R3, R2: the quotient and the remainder, high bytes first.
store:  mov a,r7
        mov @r0,a
        inc r0
        mov a,r6
        mov @r0,a
        inc r0
        mov a,r3
        mov @r0,a
        inc r0
        mov a,r2
        mov @r0,a
        ret
;
; R7:R6 = R7:R6 / R5:R4 and R3:R2 = the remainder. Uses A, B, R1 to R7.
; The remainder never needs a 17th bit: before the last shift it is below
; 8000h, having taken in only 15 bits of the dividend.
div16:  mov a,r4
        orl a,r5
        jnz divide
        setb c                  ; divisor 0: refused
        ret
divide: mov r2,#0               ; remainder = 0
        mov r3,#0
        mov b,#16
dbit:   clr c                   ; R3:R2:R7:R6 shifted left by one
        mov a,r6
        rlc a
        mov r6,a
        mov a,r7
        rlc a
        mov r7,a
        mov a,r2
        rlc a
        mov r2,a
        mov a,r3
        rlc a
        mov r3,a
        clr c                   ; does the divisor fit? R1 keeps the low byte
        mov a,r2
        subb a,r4
        mov r1,a
        mov a,r3
        subb a,r5
        jc dnext
        mov r3,a                ; it fits: keep the difference
        mov a,r1
        mov r2,a
        inc r6                  ; quotient bit 1 (the shift left a 0 there)
dnext:  djnz b,dbit
        clr c
        ret
        end
