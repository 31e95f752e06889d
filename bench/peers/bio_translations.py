#!/usr/bin/env python3
"""Biopython peer: the stored /translation of every CDS, as FASTA."""
import sys

from Bio import SeqIO

out = sys.stdout
for rec in SeqIO.parse(sys.argv[1], "genbank"):
    for f in rec.features:
        if f.type == "CDS" and "translation" in f.qualifiers:
            out.write(">%s\n%s\n" % (rec.id, f.qualifiers["translation"][0]))
