#!/usr/bin/env python3
"""Writes sample.gb: two small synthetic GenBank records for seqcut's examples.

The bases come from a fixed linear congruential generator, so the file is the
same on every run. Each record carries a coding feature whose /translation is
computed here from its own bases with the standard genetic code: a forward CDS
spliced from two exons in the first record and a complement-strand CDS in the
second.

Usage: python3 make_sample_gb.py [output]   (default: sample.gb beside this script)
"""

import os
import sys

BASES = "acgt"
STOPS = ("taa", "tag", "tga")
CODE = {}  # standard genetic code, codon -> amino acid
_AMINO = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
for _i, _aa in enumerate(_AMINO):
    CODE["tcag"[_i // 16] + "tcag"[_i // 4 % 4] + "tcag"[_i % 4]] = _aa


class Bases:
    """A deterministic source of bases (a 32-bit linear congruential generator)."""

    def __init__(self, seed):
        self.state = seed

    def base(self):
        self.state = (self.state * 1103515245 + 12345) % 2**32
        return BASES[(self.state >> 16) % 4]

    def run(self, n):
        return "".join(self.base() for _ in range(n))

    def codon(self):
        while True:
            codon = self.run(3)
            if codon not in STOPS:
                return codon


def coding(bases, codons):
    """ATG, codons - 2 sense codons and a stop."""
    return "atg" + "".join(bases.codon() for _ in range(codons - 2)) + "taa"


def reverse_complement(text):
    return text[::-1].translate(str.maketrans("acgt", "tgca"))


def translate(cds):
    protein = "".join(CODE[cds[i:i + 3]] for i in range(0, len(cds), 3))
    assert protein.endswith("*") and "*" not in protein[:-1], protein
    return protein[:-1]


def place(sequence, start, text):
    """Writes text over sequence from the 1-based position start."""
    return sequence[:start - 1] + text + sequence[start - 1 + len(text):]


def qualifier(name, value, quoted=True):
    """A qualifier as GenBank lines: column 22 on, at most 79 columns."""
    text = "/%s=%s" % (name, '"%s"' % value if quoted else value)
    lines = [text[i:i + 58] for i in range(0, len(text), 58)]
    return "".join(" " * 21 + line + "\n" for line in lines)


def feature(key, location, qualifiers=()):
    return "     %-16s%s\n" % (key, location) + "".join(qualifiers)


def origin(sequence):
    lines = []
    for first in range(0, len(sequence), 60):
        chunk = sequence[first:first + 60]
        groups = " ".join(chunk[i:i + 10] for i in range(0, len(chunk), 10))
        lines.append("%9d %s\n" % (first + 1, groups))
    return "ORIGIN\n" + "".join(lines) + "//\n"


def record(accession, definition, sequence, features):
    header = (
        "LOCUS       %-16s %11d bp    DNA     linear   SYN 01-JAN-2000\n" % (accession, len(sequence))
        + "DEFINITION  %s\n" % definition
        + "ACCESSION   %s\n" % accession
        + "VERSION     %s.1\n" % accession
        + "KEYWORDS    .\n"
        + "SOURCE      synthetic DNA construct\n"
        + "  ORGANISM  synthetic DNA construct\n"
        + "            other sequences; artificial sequences.\n"
        + "COMMENT     Made by make_sample_gb.py from a fixed generator; not a real\n"
        + "            organism.\n"
        + "FEATURES             Location/Qualifiers\n"
    )
    return header + "".join(features) + origin(sequence)


def first_record():
    bases = Bases(20261215)
    sequence = bases.run(300)
    # Exon 1 holds coding bases 21..95, exon 2 151..219; the intron between
    # them starts with gt and ends with ag.
    cds = coding(bases, 48)
    exon1, exon2 = cds[:75], cds[75:]
    sequence = place(sequence, 21, exon1)
    sequence = place(sequence, 96, "gt")
    sequence = place(sequence, 149, "ag")
    sequence = place(sequence, 151, exon2)
    assert len(exon2) == 69 and len(sequence) == 300
    protein = translate(sequence[20:95] + sequence[150:219])
    features = [
        feature("source", "1..300", [qualifier("organism", "synthetic DNA construct"),
                                     qualifier("mol_type", "other DNA")]),
        feature("promoter", "1..12"),
        feature("gene", "15..260", [qualifier("gene", "abcA")]),
        feature("mRNA", "join(15..95,151..260)", [qualifier("gene", "abcA"),
                                                  qualifier("product", "AbcA protein")]),
        feature("CDS", "join(21..95,151..219)", [
            qualifier("gene", "abcA"),
            qualifier("codon_start", "1", quoted=False),
            qualifier("product", "AbcA protein"),
            qualifier("translation", protein),
        ]),
    ]
    return record("SC0001", "Synthetic construct abcA gene, spliced forward CDS.", sequence, features)


def second_record():
    bases = Bases(424242)
    sequence = bases.run(240)
    # A complement-strand CDS of two exons: 30..90 and 121..200. Read on the
    # complement strand it starts at 200 and ends at 30.
    cds = coding(bases, 47)
    upstream, downstream = cds[:80], cds[80:]
    sequence = place(sequence, 121, reverse_complement(upstream))
    sequence = place(sequence, 30, reverse_complement(downstream))
    # The intron, read on the complement strand from 120 down to 91, starts
    # with gt and ends with ag.
    sequence = place(sequence, 119, reverse_complement("gt"))
    sequence = place(sequence, 91, reverse_complement("ag"))
    assert len(downstream) == 61 and len(sequence) == 240
    protein = translate(reverse_complement(sequence[29:90] + sequence[120:200]))
    features = [
        feature("source", "1..240", [qualifier("organism", "synthetic DNA construct"),
                                     qualifier("mol_type", "other DNA")]),
        feature("gene", "complement(20..210)", [qualifier("gene", "xyzB")]),
        feature("CDS", "complement(join(30..90,121..200))", [
            qualifier("gene", "xyzB"),
            qualifier("codon_start", "1", quoted=False),
            qualifier("product", "XyzB protein"),
            qualifier("translation", protein),
        ]),
    ]
    return record("SC0002", "Synthetic construct xyzB gene, complement strand CDS.", sequence, features)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample.gb")
    with open(path, "w", newline="\n") as out:
        out.write(first_record())
        out.write(second_record())


if __name__ == "__main__":
    main()
