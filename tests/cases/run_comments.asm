; a program of comments only
;
;MOV A,#1 is not assembled here
