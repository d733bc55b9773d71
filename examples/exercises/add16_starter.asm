; A 16-bit addition: (31h:30h) + (33h:32h) into (35h:34h), the carry in C.
	org	0
; your code here
done:	sjmp	done
	end
