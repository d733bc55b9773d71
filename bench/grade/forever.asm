; A submission that never reaches done: each test spends its whole budget.
	org	0
loop:	inc	40h
	sjmp	loop
done:	sjmp	done
	end
