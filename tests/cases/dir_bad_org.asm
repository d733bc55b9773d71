org 100h
db 1
org 50h
db 2
