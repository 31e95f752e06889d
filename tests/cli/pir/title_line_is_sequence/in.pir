>P1;CRAB
crab protein
MK*
