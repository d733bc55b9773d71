" kasm51 sources: *.a51 always; *.asm too when g:kasm51_asm is set (other
" assemblers use that extension as well).
autocmd BufRead,BufNewFile *.a51 setfiletype kasm51
autocmd BufRead,BufNewFile *.asm if get(g:, 'kasm51_asm', 0) | set filetype=kasm51 | endif
