; mul16.asm - 16-bit by 16-bit unsigned multiply with a 32-bit product.
;
; The routine mul16 multiplies the words x_hi:x_lo and y_hi:y_lo and
; leaves the product in prod3:prod2:prod1:prod0, most significant byte
; first, using four MUL AB partial products:
;   x * y = xh*yh * 10000h + (xh*yl + xl*yh) * 100h + xl*yl
; It uses A, B and the PSW flags and no working register.
;
; The main program runs it twice and stops in the loop at "done":
;   1234h * 5678h = 06260060h, copied to 38h..3Bh: 06h 26h 00h 60h
;   0FFFFh * 0FFFFh = 0FFFE0001h, left in 34h..37h: FFh FEh 00h 01h
; (the second product carries out of every partial sum).
;
; What `make check` checks with kasm51-sim --expect when the program
; has stopped in its final loop:
; expect: iram[38h]=06h iram[39h]=26h iram[3Ah]=00h iram[3Bh]=60h
; expect: iram[34h]=0FFh iram[35h]=0FEh iram[36h]=00h iram[37h]=01h
; expect: iram[30h]=0FFh iram[31h]=0FFh iram[32h]=0FFh iram[33h]=0FFh
;
x_hi    data 30h                ; multiplicand
x_lo    data 31h
y_hi    data 32h                ; multiplier
y_lo    data 33h
prod3   data 34h                ; product, most significant byte first
prod2   data 35h
prod1   data 36h
prod0   data 37h
first   data 38h                ; 38h..3Bh: a copy of the first product
;
        org 0
        ljmp main
;
        org 40h
main:   mov sp,#5fh
        mov x_hi,#12h
        mov x_lo,#34h
        mov y_hi,#56h
        mov y_lo,#78h
        lcall mul16
        mov first,prod3
        mov first+1,prod2
        mov first+2,prod1
        mov first+3,prod0
        mov x_hi,#0ffh
        mov x_lo,#0ffh
        mov y_hi,#0ffh
        mov y_lo,#0ffh
        lcall mul16
done:   sjmp done
;
; prod3..prod0 = x_hi:x_lo * y_hi:y_lo
mul16:  mov a,x_lo              ; xl*yl gives the two low bytes
        mov b,y_lo
        mul ab
        mov prod0,a
        mov prod1,b
        mov a,x_hi              ; xh*yh gives the two high bytes
        mov b,y_hi
        mul ab
        mov prod2,a
        mov prod3,b
        mov a,x_lo              ; add xl*yh at prod2:prod1
        mov b,y_hi
        mul ab
        acall addmid
        mov a,x_hi              ; add xh*yl at prod2:prod1
        mov b,y_lo
        mul ab
        acall addmid
        ret
;
; prod3:prod2:prod1 += B:A (a middle partial product)
addmid: add a,prod1
        mov prod1,a
        mov a,b
        addc a,prod2
        mov prod2,a
        clr a
        addc a,prod3
        mov prod3,a
        ret
;
        end
