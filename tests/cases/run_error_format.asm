; six lines without errors
c1 data 1
c2 data 2
c3 data 3
c4 data 4
c5 data 5
val data lab
x data 1 2
