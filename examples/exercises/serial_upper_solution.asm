; An upper-case echo at 9600 baud (11.0592 MHz); reach done after
; sending back a full stop.
	org	0
	mov	tmod,#20h	; timer 1, mode 2
	mov	th1,#0fdh
	mov	tl1,#0fdh
	mov	scon,#50h	; mode 1, receiver on
	setb	tr1
next:	jnb	ri,next
	clr	ri
	mov	a,sbuf
	cjne	a,#61h,$+3	; 'a'
	jc	send		; below 'a'
	cjne	a,#7bh,$+3	; 'z' + 1
	jnc	send		; above 'z'
	add	a,#0e0h	; 'A' - 'a'
send:	mov	sbuf,a
wait:	jnb	ti,wait
	clr	ti
	cjne	a,#2eh,next	; '.'
done:	sjmp	done
	end
