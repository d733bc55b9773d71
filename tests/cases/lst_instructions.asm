; instructions of one, two and three bytes in the listing
	org 30h
start:	nop
	mov a,#1
	mov 40h,#0ah
	ljmp far
	lcall sub
loop:	djnz r2,loop
	cjne a,#3,loop
	sjmp start
	org 48h
far:	mov dptr,#1234h
sub:	ret
	end
