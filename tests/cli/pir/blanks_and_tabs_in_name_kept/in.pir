lead text
>a b	c
K*
