#!/usr/bin/python3
"""Writes a generated genome and what the region and name oracles cut from it.

make_regions.py DIR writes, deterministically:
  genome.fa       12 chromosomes of 3,000 to 40,000 bases, lines of 60
  regions.txt     3,000 REGION lines in no particular order (NAME,
                  NAME:FROM-TO, NAME:FROM-, thousands separators, a few
                  running past the end)
  regionsK.bed    5,000 BED lines in all, in no particular order: K = 3,
                  4 (names, repeated and '.'), 6 (both strands) and 12 (1 to
                  6 blocks)
  reads.fq        20,000 reads; reads.fa the same as FASTA
  ids.txt         3,000 read names, some listed twice, some no read has,
                  some with more words after the name
"""
import os
import random
import sys

out = sys.argv[1]
rng = random.Random(25)
bases = "ACGT"


def seq(n):
    s = "".join(rng.choice(bases) for _ in range(n))
    # A few runs of N, as assemblies have.
    if n > 1000:
        at = rng.randrange(n - 100)
        s = s[:at] + "N" * 50 + s[at + 50:]
    return s


chroms = []
with open(os.path.join(out, "genome.fa"), "w") as f:
    for i in range(12):
        name = "chr%d" % (i + 1)
        s = seq(rng.randrange(3000, 40000))
        chroms.append((name, len(s)))
        f.write(">%s chromosome %d\n" % (name, i + 1))
        for k in range(0, len(s), 60):
            f.write(s[k:k + 60] + "\n")


def with_commas(n):
    return "{:,}".format(n) if rng.random() < 0.2 else str(n)


with open(os.path.join(out, "regions.txt"), "w") as f:
    for _ in range(3000):
        name, length = rng.choice(chroms)
        r = rng.random()
        if r < 0.02:
            f.write("%s\n" % name)
            continue
        a = rng.randrange(1, length + 1)
        if r < 0.07:
            f.write("%s:%s-\n" % (name, with_commas(a)))
            continue
        b = min(a + rng.randrange(0, 2000), length)
        if r < 0.09:
            b = length + rng.randrange(1, 100)  # past the end: cut there
        f.write("%s:%s-%s\n" % (name, with_commas(a), with_commas(b)))

labels = ["peak%d" % i for i in range(400)]
# bedtools wants the same columns on every line: one file per kind.
for kind, count in ((3, 1000), (4, 500), (6, 1500), (12, 2000)):
    with open(os.path.join(out, "regions%d.bed" % kind), "w") as f:
        f.write("track name=generated\n# BED%d\n" % kind)
        for _ in range(count):
            name, length = rng.choice(chroms)
            start = rng.randrange(0, length - 1)
            end = min(length, start + rng.randrange(1, 3000))
            cols = [name, str(start), str(end)]
            if kind >= 4:
                cols.append(rng.choice(labels + ["."]))
            if kind >= 6:
                cols += ["0", rng.choice("+-")]
            if kind == 12:
                span = end - start
                k = rng.randrange(1, min(6, (span + 1) // 2) + 1)
                cuts = sorted(rng.sample(range(1, span), 2 * (k - 1))) if k > 1 else []
                edges = [0] + cuts + [span]
                blocks = [(edges[j], edges[j + 1]) for j in range(0, len(edges) - 1, 2)]
                cols += [str(start), str(end), "0", str(len(blocks)),
                         ",".join(str(b - a) for a, b in blocks) + ",",
                         ",".join(str(a) for a, b in blocks) + ","]
            f.write("\t".join(cols) + "\n")

reads = []
with open(os.path.join(out, "reads.fq"), "w") as fq, open(os.path.join(out, "reads.fa"), "w") as fa:
    for i in range(20000):
        name = "read%d/%d" % (i, rng.randrange(1, 3))
        s = "".join(rng.choice(bases) for _ in range(rng.randrange(20, 150)))
        q = "".join(chr(33 + rng.randrange(41)) for _ in s)
        comment = " lane=%d" % rng.randrange(8) if rng.random() < 0.5 else ""
        fq.write("@%s%s\n%s\n+\n%s\n" % (name, comment, s, q))
        fa.write(">%s%s\n%s\n" % (name, comment, s))
        reads.append(name)

with open(os.path.join(out, "ids.txt"), "w") as f:
    for name in rng.sample(reads, 2900):
        f.write(name + ("\tmore words\n" if rng.random() < 0.1 else "\n"))
    for name in rng.sample(reads, 50):
        f.write(name + "\n")
    for i in range(50):
        f.write("absent%d\n" % i)
