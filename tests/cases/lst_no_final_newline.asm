; the last line has no line end
db 1
end