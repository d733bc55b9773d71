; Binary to BCD: the byte at 30h as hundreds in 31h, tens and units
; (packed BCD) in 32h.
	org	0
; your code here
done:	sjmp	done
	end
