; The history's worst case for its checkpoints: external RAM changes all
; the time (2 KiB of it counted up byte by byte), so that each checkpoint
; keeps a copy of it. Runs for ever.
        ORG 0
MAIN:   MOV DPTR,#0
LOOP:   MOVX A,@DPTR
        INC A
        MOVX @DPTR,A
        INC DPTR
        MOV A,DPH
        ANL A,#07H
        MOV DPH,A
        SJMP LOOP
        END
