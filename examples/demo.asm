; demo.asm: a small 8051 program for kasm51
; It sets up the serial port at 9600 baud (11.0592 MHz), greets, then echoes
; every character it receives, upper-cased, keeping a running checksum, and
; counts timer 0 overflows in an interrupt routine.
; Assemble: kasm51 demo.asm demo.lst demo.obj
;
baud	data	0fdh		; TH1 reload for 9600 baud
led	equ	p1.0		; a bit by its EQU name
busy	equ	1		; bit 1: 20h.1
ticks	data	30h		; timer 0 overflows, low byte
tickh	data	31h		; and high byte
csum	data	32h		; checksum of the characters echoed
flags	data	20h		; bit-addressable flags
stack	data	60h
buf	data	40h		; a scratch byte in internal RAM
;
	org	0
	ljmp	start
	org	0bh		; timer 0 interrupt
	ljmp	tick
	org	23h		; serial interrupt: not used
	reti
;
	org	30h
start:	mov	sp,#stack
	mov	ie,#0
	mov	tmod,#21h	; timer 1 mode 2, timer 0 mode 1
	mov	th1,#baud
	mov	tl1,#baud
	mov	scon,#50h	; mode 1, receiver on
	setb	tr1
	setb	tr0
	setb	et0
	setb	ea
	clr	a
	mov	ticks,a
	mov	tickh,a
	mov	csum,a
	mov	flags,#0
	mov	dptr,#hello
	acall	puts
echo:	acall	getc
	cpl	led
	cjne	a,#0dh,notcr	; carriage return: send a line end
	mov	a,#0dh
	acall	putc
	mov	a,#0ah
	sjmp	send
notcr:	acall	upper
	mov	r7,a
	add	a,csum
	mov	csum,a
	mov	a,r7
send:	acall	putc
	sjmp	echo
;
; puts: sends the text at DPTR up to its 0 byte
puts:	clr	a
	movc	a,@a+dptr
	jz	done
	acall	putc
	inc	dptr
	sjmp	puts
done:	ret
;
; getc: waits for a character and returns it in A
getc:	jnb	ri,getc
	clr	ri
	mov	a,sbuf
	ret
;
; putc: sends A
putc:	mov	sbuf,a
wait:	jnb	ti,wait
	clr	ti
	ret
;
; upper: makes a lower-case letter in A upper case
upper:	push	acc
	clr	c
	subb	a,#61h		; 'a'
	jc	keep
	subb	a,#26
	jnc	keep
	pop	acc
	anl	a,#0dfh
	ret
keep:	pop	acc
	ret
;
; tick: counts timer 0 overflows in ticks and tickh
tick:	push	psw
	push	acc
	inc	ticks
	mov	a,ticks
	jnz	tdone
	inc	tickh
tdone:	pop	acc
	pop	psw
	reti
;
; math: a few more instructions, called from nowhere, for the listing
math:	mov	r0,#buf
	mov	@r0,a
	xch	a,@r0
	xchd	a,@r0
	swap	a
	rl	a
	rlc	a
	rr	a
	rrc	a
	cpl	a
	da	a
	mov	b,#10
	mul	ab
	div	ab
	addc	a,#1
	orl	a,r1
	xrl	a,#0ffh
	orl	flags,#1
	anl	c,/acc.7
	orl	c,led
	mov	c,busy
	mov	p1.1,c
	cpl	c
	cpl	p1.2
	jbc	busy,math
	jb	p3.2,math
	djnz	r2,math
	djnz	tickh,math
	cjne	r3,#5,math
	cjne	a,csum,math
	cjne	@r1,#7,math
	mov	dptr,#table+2
	movx	a,@dptr
	movx	@r0,a
	mov	a,#2
	movc	a,@a+pc
	dec	r4
	dec	@r1
	mov	dptr,#jumps
	jmp	@a+dptr
jumps:	ajmp	echo
	ajmp	math
	lcall	puts
	nop
	ret
;
hello:	db	'k','a','s','m','5','1', 0dh, 0ah, 0
table:	dw	start, echo, puts, tick
spare:	ds	16		; room for patches
	end
