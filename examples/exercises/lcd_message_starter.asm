; Two texts on the default board's LCD (4-bit interface): the text at
; 0200h on the first line, the text at 0240h on the second, each ended by
; a zero byte; then reach done. 12 MHz.
rs	equ	0B5h		; P3.5: 0 an instruction, 1 a character
rw	equ	0B6h		; P3.6: 0 a write, 1 a read
en	equ	0B7h		; P3.7: a pulse latches a nibble
line1	data	0200h		; the first line's text
line2	data	0240h		; the second line's text
;
	org	0
; your code here
done:	sjmp	done
	end
