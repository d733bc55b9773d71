" kasm51 sources: comments from ';', names of letters, digits and '_'.
" A buffer may come here from another filetype (an .asm file detected as
" asm first) whose plugin left b:did_ftplugin set without an undo, so only
" kasm51's own mark stops this plugin.
if get(b:, 'did_ftplugin', '') is# 'kasm51'
  finish
endif
let b:did_ftplugin = 'kasm51'
setlocal commentstring=;\ %s
setlocal comments=:;
setlocal iskeyword=a-z,A-Z,48-57,_
let b:undo_ftplugin = 'setlocal commentstring< comments< iskeyword< | unlet! b:did_ftplugin'
