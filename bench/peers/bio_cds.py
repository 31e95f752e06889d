#!/usr/bin/env python3
"""Biopython peer: every CDS of a GenBank file with strand-aware flanks, as FASTA.

Usage: bio_cds.py FILE BEFORE AFTER [--join]
Without --join the piece spans the feature from its first to its last base;
with it the segments are spliced (feature.extract). Flanks are cut at the ends.
"""
import sys

from Bio import SeqIO


def main():
    path, before, after = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    join = "--join" in sys.argv[4:]
    out = sys.stdout
    for rec in SeqIO.parse(path, "genbank"):
        seq = rec.seq
        n = len(seq)
        for f in rec.features:
            if f.type != "CDS":
                continue
            start, end = int(f.location.start), int(f.location.end)
            minus = f.location.strand == -1
            left, right = (after, before) if minus else (before, after)
            lo, hi = max(0, start - left), min(n, end + right)
            if join:
                core = f.location.extract(seq)
                lf, rf = seq[lo:start], seq[end:hi]
                piece = (rf.reverse_complement() + core + lf.reverse_complement()) if minus else (lf + core + rf)
            else:
                piece = seq[lo:hi]
                if minus:
                    piece = piece.reverse_complement()
            out.write(">%s_%d-%d\n%s\n" % (rec.id, start + 1, end, piece))


main()
