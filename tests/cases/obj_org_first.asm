; org 0 before the start address: a position record at 0
	org 0
	org 100h
first:	db 0a5h
	org 200h	; the start stays 100h
last:	db 5ah
	end
