; The sum of a table: the bytes at code address 0200h, R7 of them.
; Leave the sum in 30h (low) and 31h (high), then reach done.
	org	0
; your code here
done:	sjmp	done
	end
