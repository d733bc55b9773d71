; Binary to BCD: the byte at 30h as hundreds in 31h, tens and units
; (packed BCD) in 32h.
	org	0
	mov	a,30h
	mov	b,#100
	div	ab
	mov	31h,a		; the hundreds
	mov	a,b
	mov	b,#10
	div	ab		; A: the tens, B: the units
	swap	a
	orl	a,b
	mov	32h,a
done:	sjmp	done
	end
