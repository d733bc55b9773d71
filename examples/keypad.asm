; keypad.asm - the default board's 4 x 4 keypad, read out on the serial line.
;
; The keypad's rows are on P1.0-P1.3 and its columns on P1.4-P1.7 (the
; LEDs on P1 only watch). The program pulls one row low at a time and
; reads the columns: a pressed key joins its row to its column, which
; then reads low. Each key pressed is sent once as its character (keys
; "123A" "456B" "789C" "*0#D", row by row) at 9600 baud, and the program
; waits for its release; after three keys it stops at "done". The keys
; are pressed by the stimulus of the run, as on a bench:
;
; Run it:  kasm51-sim keypad.asm --board default --until done
;            --at 2ms:press=5 --at 10ms:release=5 --at 20ms:press=0
;            --at 30ms:release=0 --at 40ms:press=# --at 50ms:release=#
;
; expect: serial="50#" iram[30h]=03h
; sim: --board default --at 2ms:press=5 --at 10ms:release=5
; sim: --at 20ms:press=0 --at 30ms:release=0
; sim: --at 40ms:press=# --at 50ms:release=#
;
keys    data    30h             ; keys sent so far
;
        org     0
        mov     keys, #0
        mov     tmod, #20h      ; timer 1 mode 2: the baud rate clock
        mov     th1, #0FDh
        mov     tl1, #0FDh
        mov     scon, #50h      ; serial mode 1
        setb    tr1
wait:   acall   scan            ; a key pressed?
        jc      wait
        acall   send            ; its character
gone:   acall   scan            ; until it is let go
        jnc     gone
        inc     keys
        mov     a, keys
        cjne    a, #3, wait
done:   sjmp    done
;
; Scans the rows: C clear and the key's character in A when one is
; pressed, C set when none is.
scan:   mov     r2, #0FEh       ; row 0 low
        mov     r3, #0          ; the first key of the row
row:    mov     p1, r2
        mov     a, p1
        orl     a, #0Fh
        cpl     a               ; the columns that read low, as 1 bits
        jnz     found
        mov     a, r3
        add     a, #4
        mov     r3, a
        mov     a, r2
        rl      a
        mov     r2, a
        cjne    a, #0EFh, row   ; past row 3: no key
        mov     p1, #0FFh
        setb    c
        ret
found:  swap    a               ; the first column that reads low
col:    rrc     a
        jc      key
        inc     r3
        sjmp    col
key:    mov     a, r3
        mov     dptr, #chars
        movc    a, @a+dptr
        mov     p1, #0FFh
        clr     c
        ret
;
; Sends A on the serial line and waits until it has gone.
send:   mov     sbuf, a
        jnb     ti, $
        clr     ti
        ret
;
chars:  db      '1','2','3','a','4','5','6','b','7','8','9','c','*','0','#','d'
;
        end
