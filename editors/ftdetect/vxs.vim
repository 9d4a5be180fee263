" vxs scripts: *.vxs files (Shift-JIS text; see editors/README.md for the encoding).
autocmd BufNewFile,BufRead *.vxs setfiletype vxs
" A new script is written as Shift-JIS, as the runner reads it.
autocmd BufNewFile *.vxs setlocal fileencoding=cp932
