>P1;X
AC*
