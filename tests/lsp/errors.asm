; errors.asm: a program with errors, for the editor test
count	data	30h
	org	0
start:	mov	a,#300	; a value above 255
	mov	count,a
	sjmp	nowhere		; never defined
9lab:	nop
	mov	a,@r5
	ljmp	nowhere
	mov	a,r0                                                                                                              nopx
	end
