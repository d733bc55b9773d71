; crc16.asm - CRC-16/CCITT and an 8-bit checksum over a DB table.
;
; The routine crc16 runs over the bytes of the code-memory table "message",
; read with MOVC, and computes, bit by bit, the CRC-16 with the CCITT
; polynomial 1021h (x^16 + x^12 + x^5 + 1), starting from 0FFFFh, not
; reflected and not inverted at the end; the same loop adds the bytes into
; an 8-bit checksum. The table holds the nine ASCII digits "123456789",
; whose CRC of this kind is the well-known check value 29B1h.
;
; Result, in the loop at "done":
;   30h..31h = 29h 0B1h          the CRC, high byte first
;   32h      = 0DDh              the checksum: 31h + 32h + ... + 39h = 1DDh
;   33h      = 23h               its two's complement: the byte that makes
;                                the sum of the table and itself zero
;
; What `make check` checks with kasm51-sim --expect when the program
; has stopped in its final loop:
; expect: iram[30h]=29h iram[31h]=0B1h iram[32h]=0DDh iram[33h]=23h
;
crc_hi  data 30h
crc_lo  data 31h
sum     data 32h
negsum  data 33h
len     data 9                  ; the table's length
;
        org 0
        ljmp main
;
        org 30h
main:   mov sp,#5fh
        mov dptr,#message
        mov r4,#len
        lcall crc16
        mov crc_hi,r6
        mov crc_lo,r7
        mov sum,r3
        mov a,r3
        cpl a
        inc a
        mov negsum,a
done:   sjmp done
;
; R6:R7 = the CRC and R3 = the sum of the R4 bytes at DPTR in code memory.
; Uses A, DPTR, R3 to R7.
crc16:  mov r6,#0ffh            ; the CRC starts as 0FFFFh
        mov r7,#0ffh
        mov r3,#0
byte:   clr a
        movc a,@a+dptr
        inc dptr
        xch a,r3                ; the checksum
        add a,r3
        xch a,r3
        xrl a,r6                ; the byte enters the CRC's high byte
        mov r6,a
        mov r5,#8
bit:    clr c                   ; shift the CRC left by one
        mov a,r7
        rlc a
        mov r7,a
        mov a,r6
        rlc a
        mov r6,a
        jnc nextbit             ; a 1 shifted out: add the polynomial
        xrl a,#10h
        mov r6,a
        mov a,r7
        xrl a,#21h
        mov r7,a
nextbit: djnz r5,bit
        djnz r4,byte
        ret
;
message: db '1','2','3','4','5','6','7','8','9'
        end
