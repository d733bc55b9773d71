; dos text
x data 1
; a lone  stays
 y data 3 y2 data 4
bad
