; The sum of a table: the bytes at code address 0200h, R7 of them.
	org	0
	mov	dptr,#0200h
	mov	30h,#0
	mov	31h,#0
next:	clr	a
	movc	a,@a+dptr
	add	a,30h
	mov	30h,a
	clr	a
	addc	a,31h
	mov	31h,a
	inc	dptr
	djnz	r7,next
done:	sjmp	done
	end
