; Binary to BCD, faulty: no hundreds, the tens may go past 9.
	org	0
	mov	a,30h
	mov	b,#10
	div	ab
	swap	a
	orl	a,b
	mov	32h,a
	mov	31h,#0
done:	sjmp	done
	end
