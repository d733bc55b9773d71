; a small program for the stand-in lpr
count   data 30h
start:  db 1,2
        dw start
        ds 2
        end
