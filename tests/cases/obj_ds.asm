start:	db 1
	ds 3	; in the middle
	db 2
	ds 0
	dw 0abcdh
buf:	ds 4	; at the end: counted in the header
	end
