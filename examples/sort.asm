; sort.asm - bubble sort of a byte table in internal RAM.
;
; The program copies the 16 unsorted bytes of the code-memory table
; "unsorted" into internal RAM at 40h..4Fh (MOVC through DPTR), then sorts
; them there into ascending order, as unsigned bytes, with the routine
; bsort, and stops in the loop at "done".
;
; Result: 40h..4Fh = 00h 01h 07h 13h 13h 22h 3Ch 41h
;                    5Ah 7Fh 80h 99h 0C8h 0E1h 0FEh 0FFh
; bsort stops early, after the first pass without a swap, and leaves the
; flag F0 of PSW clear.
;
; What `make check` checks with kasm51-sim --expect when the program
; has stopped in its final loop:
; expect: iram[40h]=00h iram[41h]=01h iram[42h]=07h iram[43h]=13h
; expect: iram[44h]=13h iram[45h]=22h iram[46h]=3Ch iram[47h]=41h
; expect: iram[48h]=5Ah iram[49h]=7Fh iram[4Ah]=80h iram[4Bh]=99h
; expect: iram[4Ch]=0C8h iram[4Dh]=0E1h iram[4Eh]=0FEh iram[4Fh]=0FFh F0=0
;
tab     data 40h                ; the table in internal RAM
len     data 16                 ; its length in bytes
;
        org 0
        ljmp main
;
        org 30h
main:   mov sp,#5fh
        mov dptr,#unsorted      ; copy the table into RAM
        mov r0,#tab
        mov r7,#len
copy:   clr a
        movc a,@a+dptr
        mov @r0,a
        inc dptr
        inc r0
        djnz r7,copy
        lcall bsort
done:   sjmp done
;
; Sorts len bytes at tab upwards. Each pass bubbles the largest byte of
; the unsorted part to its end; R7 counts the passes that may be needed.
; Uses A, B, R0, R6, R7 and F0.
bsort:  mov r7,#len-1
pass:   mov r0,#tab
        mov a,r7
        mov r6,a                ; pairs to compare in this pass
        clr f0                  ; no swap yet
pair:   mov a,@r0               ; A = t[i], B = t[i+1]
        inc r0
        mov b,@r0
        cjne a,b,differ
        sjmp next               ; equal: in order
differ: jc next                 ; t[i] < t[i+1]: in order
        mov @r0,a               ; swap them
        dec r0
        mov @r0,b
        inc r0
        setb f0
next:   djnz r6,pair
        jnb f0,sorted           ; a pass without a swap: done
        djnz r7,pass
sorted: ret
;
unsorted: db 99h,13h,0ffh,00h,7fh,80h,41h,0e1h
        db 22h,01h,5ah,0c8h,13h,0feh,07h,3ch
        end
