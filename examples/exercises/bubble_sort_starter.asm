; A bubble sort of the eight bytes at 40h to 47h, the smallest first.
	org	0
; your code here
done:	sjmp	done
	end
