; compare: done 30h-32h
; Idle entered with an interrupt already pending: TF0 set by the program
; before EA, so that the interrupt follows the write of PCON that sets
; IDL. The interrupt ends the idle at once; its routine runs and RETI
; returns to the instruction after the write. (ucsim ignores IDL, so its
; run is the run of the chip with no idle spell.)
        org 0
        ljmp main
        org 000bh
        inc 30h
        reti
        org 30h
main:   mov tmod,#02h
        setb tf0
        mov ie,#82h             ; TF0 pending; the write of IE holds it back
        orl pcon,#01h           ; one instruction, then the interrupt
        mov 31h,pcon            ; IDL clear again
        inc 32h
        inc 32h
        clr ea
done:   sjmp done
