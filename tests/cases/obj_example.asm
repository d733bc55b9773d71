org 100h
db 12h,34h
end
