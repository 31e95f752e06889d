>x
AC
>y
D*
