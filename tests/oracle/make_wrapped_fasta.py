#!/usr/bin/env python3
"""Writes FASTA to standard output for the line-width oracle: records of 1 to
2000 letters (upper and lower case, N runs), wrapped at assorted widths or not
at all, with headers of a name alone, a name and a comment of several words,
or a comment that ends in a blank. Fixed seed: the same file every run."""
import random

rng = random.Random(27)
out = []
for k in range(300):
    length = rng.choice([1, 2, 59, 60, 61, 69, 70, 71, 140, 141]) if k % 3 == 0 else rng.randint(1, 2000)
    letters = "".join(rng.choice("ACGTACGTacgtN") for _ in range(length))
    kind = k % 4
    if kind == 0:
        header = ">r%d" % k
    elif kind == 1:
        header = ">r%d len=%d sample %s" % (k, length, rng.choice(["A", "B", "gut"]))
    elif kind == 2:
        header = ">chr%d.%d description with a trailing blank " % (k, rng.randint(1, 9))
    else:
        header = ">ENST%011d.2 cdna chromosome:GRCh38:1:%d:%d:1 gene:ENSG%011d.%d" % (
            k, k * 1000, k * 1000 + length, k, rng.randint(1, 20))
    width = rng.choice([50, 60, 70, 80, 0])
    out.append(header)
    if width == 0:
        out.append(letters)
    else:
        out.extend(letters[i:i + width] for i in range(0, length, width))
print("\n".join(out))
