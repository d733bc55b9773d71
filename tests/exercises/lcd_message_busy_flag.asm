; Two texts on the LCD, another right way: after the wake-up, each byte
; waits on the busy flag (D7 read with RS 0 and R/W 1, in two nibbles)
; instead of a fixed time, and the clear waits on it too.
;
; The wiring: RS on P3.5, R/W on P3.6, E on P3.7, D4-D7 on P2.4-P2.7
; (P2.0-P2.3 select the 7-segment digits and stay high). The controller
; takes a nibble on E's falling edge, the high nibble of a byte first.
; It is busy for 10 ms after power-on, 1.52 ms after a clear and 37 us
; after any other instruction or character: a write while it is busy is
; lost, so each byte after the wake-up waits until the busy flag falls.
rs	equ	0B5h		; P3.5: 0 an instruction, 1 a character
rw	equ	0B6h		; P3.6: 0 a write, 1 a read
en	equ	0B7h		; P3.7: a pulse latches a nibble
line1	data	0200h		; the first line's text
line2	data	0240h		; the second line's text
;
	org	0
	clr	rw		; a write, until the busy flag is read
	clr	en
	mov	r6,#30		; 15 ms: the controller's power-on
wake:	acall	wait500
	djnz	r6,wake
	clr	rs
	mov	a,#30h		; function set, 8 bits: three times
	acall	nibble
	acall	wait5ms
	mov	a,#30h
	acall	nibble
	acall	wait500
	mov	a,#30h
	acall	nibble
	acall	wait500
	mov	a,#20h		; function set, 4 bits
	acall	nibble
	acall	wait500
	mov	a,#28h		; 4 bits, two lines, 5 x 8 dots
	acall	command
	mov	a,#0Ch		; display on, no cursor
	acall	command
	mov	a,#06h		; entry mode: the address counts up
	acall	command
	mov	a,#01h		; clear (1.52 ms): the busy flag tells
	acall	command
	mov	dptr,#line1
	acall	text
	mov	a,#0C0h		; the second line: DDRAM address 40h
	acall	command
	mov	dptr,#line2
	acall	text
done:	sjmp	done
;
; The characters at DPTR up to a zero byte.
text:	clr	a
	movc	a,@a+dptr
	jz	text_end
	setb	rs		; a character
	acall	byte
	clr	rs
	inc	dptr
	sjmp	text
text_end: ret
;
; An instruction A, then its wait.
command: clr	rs
;
; A byte A in two nibbles, then the busy flag polled.
byte:	push	acc
	acall	nibble
	pop	acc
	swap	a
	acall	nibble
	mov	c,rs
	mov	f0,c
	clr	rs
	setb	rw
	orl	p2,#0F0h	; D4-D7 let go, to be read
poll:	setb	en
	mov	c,p2.7		; the busy flag: high nibble's D7
	clr	en
	setb	en		; the low nibble, ignored
	clr	en
	jc	poll
	clr	rw
	mov	c,f0
	mov	rs,c
	ret
wait500: mov	r7,#250		; 500 machine cycles: 500 us at 12 MHz
	djnz	r7,$
	ret
;
; The high nibble of A on D4-D7, latched by a pulse on E.
nibble:	orl	a,#0Fh		; the digits' selects stay high
	mov	p2,a
	setb	en
	clr	en
	ret
;
wait5ms: mov	r6,#10
w5:	acall	wait500
	djnz	r6,w5
	ret
	end
