; bcd.asm - 16-bit binary to decimal: ASCII digits and packed BCD.
;
; The routine todec converts the unsigned word in R7:R6 (high byte in R7)
; into five decimal digits by subtracting powers of ten, which it reads
; from the DW table "pow10" with MOVC A,@A+DPTR; the subroutine ascii turns
; each digit into its ASCII character through the DB table behind it, read
; with MOVC A,@A+PC. The routine pack then packs the digits into BCD.
;
; The main program converts 0FE0Bh (65035) and stops in the loop at "done":
;   30h..31h = 0FEh 0Bh              the number, left unchanged
;   40h..44h = 36h 35h 30h 33h 35h   the text "65035"
;   48h..4Ah = 06h 50h 35h           packed BCD, most significant digit first
;
; What `make check` checks with kasm51-sim --expect when the program
; has stopped in its final loop:
; expect: iram[30h]=0FEh iram[31h]=0Bh
; expect: iram[40h]=36h iram[41h]=35h iram[42h]=30h iram[43h]=33h iram[44h]=35h
; expect: iram[48h]=06h iram[49h]=50h iram[4Ah]=35h
;
number  data 30h                ; the word to convert, high byte first
text    data 40h                ; five ASCII digits
packed  data 48h                ; three bytes of packed BCD
;
        org 0
        ljmp main
;
        org 30h
main:   mov sp,#5fh
        mov number,#0feh
        mov number+1,#0bh
        mov r7,number
        mov r6,number+1
        lcall todec
        lcall pack
done:   sjmp done
;
; text..text+4 = the decimal digits of R7:R6 as ASCII.
; Uses A, DPTR, R0 and R2 to R7; R7:R6 ends as 0.
todec:  mov dptr,#pow10
        mov r0,#text
        mov r5,#5               ; digits to make
digit:  clr a                   ; R3:R2 = the next power of ten
        movc a,@a+dptr
        mov r3,a
        mov a,#1
        movc a,@a+dptr
        mov r2,a
        inc dptr
        inc dptr
        mov r4,#0               ; the digit: how often the power fits
subtr:  clr c                   ; R7:R6 - R3:R2, kept only when >= 0
        mov a,r6
        subb a,r2
        mov r1,a
        mov a,r7
        subb a,r3
        jc store                ; it did not fit again
        mov r7,a
        mov a,r1
        mov r6,a
        inc r4
        sjmp subtr
store:  mov a,r4
        acall ascii
        mov @r0,a
        inc r0
        djnz r5,digit
        ret
;
; A = the ASCII character of the digit in A (0 to 9). The INC skips the
; one-byte RET between the MOVC and the table.
ascii:  inc a
        movc a,@a+pc
        ret
        db '0','1','2','3','4','5','6','7','8','9'
;
; packed..packed+2 = the five ASCII digits at text as packed BCD: the
; first digit alone, then two digits a byte. Uses A, R0, R1, R2, R5.
pack:   mov r0,#text
        mov r1,#packed
        mov a,@r0
        anl a,#0fh
        mov @r1,a
        inc r0
        inc r1
        mov r5,#2
pair:   mov a,@r0               ; high digit
        anl a,#0fh
        swap a
        mov r2,a
        inc r0
        mov a,@r0               ; low digit
        anl a,#0fh
        orl a,r2
        mov @r1,a
        inc r0
        inc r1
        djnz r5,pair
        ret
;
pow10:  dw 10000,1000,100,10,1
        end
