; data lists: one listing line per item
table:	db 1,2,3
	db 'a','B', 0ffh
words:	dw 1234h,5,table
	dw words+2
	db 7,8
; the same text again after a comment continues the list above
	db 7,8
	dw 1234h,5,table
	end
