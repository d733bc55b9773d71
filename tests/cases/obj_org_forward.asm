db 1
	org 5	; four skipped addresses
db 2
	org 6	; to the counter itself
next: dw next
	end
