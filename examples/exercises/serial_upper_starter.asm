; An upper-case echo at 9600 baud (11.0592 MHz); reach done after
; sending back a full stop.
	org	0
; your code here
done:	sjmp	done
	end
