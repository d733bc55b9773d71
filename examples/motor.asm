; motor.asm - a DC motor at three quarters of its speed, by PWM.
;
; The motor's driver (motor.toml, beside this file) runs it forward
; while P1.0 is high and in reverse while P1.1 is high. The program keeps
; P1.1 low and switches P1.0 with timer 0 in mode 2 (an 8-bit auto-reload
; of 250 machine cycles): on for three periods, off for one, a duty of
; 75 per cent at 1 kHz, for 40 periods (40 ms), then stops at "done"
; with the motor running. The board reads the speed from the duty over
; its last 20 ms.
;
; Run it:  kasm51-sim motor.asm --board motor.toml --until done --dump
;
; expect: motor>=74 motor<=76 iram[30h]=00h
; sim: --board motor.toml
;
periods data    30h             ; the PWM periods still to run
fwd     equ     90h             ; P1.0
rev     equ     91h             ; P1.1
;
        org     0
        clr     rev
        clr     fwd
        mov     periods, #40
        mov     tmod, #02h      ; timer 0 mode 2
        mov     th0, #6         ; 256 - 250
        mov     tl0, #6
        setb    tr0
period: setb    fwd             ; on for three ticks
        mov     r2, #3
on:     jnb     tf0, $
        clr     tf0
        djnz    r2, on
        clr     fwd             ; off for one
        jnb     tf0, $
        clr     tf0
        djnz    periods, period
        setb    fwd             ; the motor runs on
done:   sjmp    done
;
        end
