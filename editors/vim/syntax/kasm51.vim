" Vim syntax file
" Language: 8051 assembly as kasm51 reads it
" The language is case-insensitive: MOV, mov and Mov are one mnemonic.

if exists('b:current_syntax')
  finish
endif

syntax case ignore

" Instructions of the 8051.
syntax keyword kasm51Mnemonic acall add addc ajmp anl cjne clr cpl da dec div djnz
syntax keyword kasm51Mnemonic inc jb jbc jc jmp jnb jnc jnz jz lcall ljmp mov movc
syntax keyword kasm51Mnemonic movx mul nop orl pop push ret reti rl rlc rr rrc setb
syntax keyword kasm51Mnemonic sjmp subb swap xch xchd xrl

" Directives and the two definition forms.
syntax keyword kasm51Directive org end db dw ds equ data

" Operand keywords: the accumulator, the carry, DPTR, AB, R0 to R7.
syntax keyword kasm51Register a c ab dptr pc r0 r1 r2 r3 r4 r5 r6 r7
syntax match kasm51Register "@\(r[01]\|dptr\|a+dptr\|a+pc\)\>"

" The built-in register and bit names of the 8051.
syntax keyword kasm51Builtin acc b psw sp dpl dph p0 p1 p2 p3 ie iec ip ipc tcon tmod
syntax keyword kasm51Builtin th0 th1 tl0 tl1 scon sbuf pcon
syntax keyword kasm51Bit p ov rs0 rs1 f0 ac cy px0 pt0 px1 pt1 ps ex0 et0 ex1 et1 es ea
syntax keyword kasm51Bit ri ti tb8 rb8 ren sm2 sm1 sm0 it0 it1 ie0 ie1 tf0 tf1 tr0 tr1

" Numbers: decimal, hexadecimal with the suffix h, binary with the suffix b.
syntax match kasm51Number "\<\d\+\>"
syntax match kasm51Number "\<\d\x*h\>"
syntax match kasm51Number "\<[01]\+b\>"
syntax match kasm51Character "'.'"
syntax match kasm51Here "\$"

" A label: a name and a colon at the start of a line.
syntax match kasm51Label "^\s*[a-z][a-z0-9_]*\s*:"me=e-1

" Comments: from ';' to the end of the line.
syntax match kasm51Comment ";.*$" contains=@Spell

highlight default link kasm51Mnemonic Statement
highlight default link kasm51Directive PreProc
highlight default link kasm51Register Identifier
highlight default link kasm51Builtin Constant
highlight default link kasm51Bit Constant
highlight default link kasm51Number Number
highlight default link kasm51Character Character
highlight default link kasm51Here Special
highlight default link kasm51Label Label
highlight default link kasm51Comment Comment

let b:current_syntax = 'kasm51'
