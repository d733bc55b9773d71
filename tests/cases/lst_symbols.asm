; the symbol report: labels and DATA names, not EQU names
zero:	db 0
verylongname: db 1
abcdefgh: db 2
port	data 90h
ten	equ 10
	ds ten
after:	dw 0
	end
