; A bubble sort of the eight bytes at 40h to 47h, the smallest first.
	org	0
	mov	r7,#6		; one pass too few
pass:	mov	r0,#40h
	mov	r6,#7		; seven pairs in each pass
pair:	mov	a,@r0
	mov	r2,a		; the left byte
	inc	r0
	mov	a,@r0		; the right byte
	clr	c
	subb	a,r2
	jnc	inorder		; right >= left
	mov	a,@r0		; swap them
	xch	a,r2
	mov	@r0,a
	dec	r0
	mov	a,r2
	mov	@r0,a
	inc	r0
inorder:	djnz	r6,pair
	djnz	r7,pass
done:	sjmp	done
	end
