	org 100h,200h
	ds 1,2
	endx
	dw 'a'
	db
	dbx 1
	db 300
	ds two
	end
