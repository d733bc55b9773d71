; A 16-bit addition: (31h:30h) + (33h:32h) into (35h:34h), the carry in C.
	org	0
	mov	a,30h
	add	a,32h
	mov	34h,a
	mov	a,31h
	addc	a,33h
	mov	35h,a
done:	sjmp	done
	end
