#!/usr/bin/env python3
"""-O stats against a Python computation of every column, and against
`seqkit stats -a -T` on the columns where the two must agree.

Usage: check_stats.py SEQCUT WORKDIR [SEQKIT]. Generates FASTA and FASTQ files
(fixed seed), runs seqcut over whole records (-w) and over search hits (-s),
and prints each difference; exit status 1 when there is any."""
import random
import re
import subprocess
import sys

HEADER = ("file format type num_seqs sum_len min_len avg_len max_len Q1 Q2 Q3 sum_gap N50 "
          "Q20(%) Q30(%) GC(%) L50 N90 sum_N").split()


def median(xs):
    n = len(xs)
    return xs[n // 2] if n % 2 else (xs[n // 2 - 1] + xs[n // 2]) / 2


def quartiles(xs):
    """Q2 the median; Q1 and Q3 the medians of the lower and upper halves, the
    middle length left out for an odd count; one length: all three."""
    xs = sorted(xs)
    n = len(xs)
    if n == 0:
        return 0, 0, 0
    if n == 1:
        return xs[0], xs[0], xs[0]
    return median(xs[:n // 2]), median(xs), median(xs[n - n // 2:])


def reach(xs, tenths):
    total = sum(xs)
    got = 0
    for k, x in enumerate(sorted(xs, reverse=True)):
        got += x
        if got * 10 >= total * tenths:
            return x, k + 1
    return 0, 0


def kind(letters):
    letters = {c.upper() for c in letters if c.isalpha()}
    if not letters:
        return ""
    ambiguity = set("ACGNRYSWKMBDHV")
    if letters <= ambiguity | {"T"}:
        return "DNA"
    if letters <= ambiguity | {"U"} and "U" in letters:
        return "RNA"
    return "Protein"


def row(name, fmt, seqs, quals):
    """The expected line for pieces `seqs` (strings) with qualities `quals`."""
    lengths = [len(s) for s in seqs]
    text = "".join(seqs)
    upper = text.upper()
    n = len(lengths)
    q1, q2, q3 = quartiles(lengths)
    n50, l50 = reach(lengths, 5)
    n90, _ = reach(lengths, 9)
    qual = "".join(quals)
    q20 = sum(1 for c in qual if ord(c) - 33 >= 20)
    q30 = sum(1 for c in qual if ord(c) - 33 >= 30)
    gc = sum(upper.count(c) for c in "GCS")
    told = gc + sum(upper.count(c) for c in "ATUW")
    pct = lambda part, whole: "%.2f" % (100 * part / whole if whole else 0.0)
    return [name, fmt, kind(text), str(n), str(sum(lengths)), str(min(lengths, default=0)),
            "%.1f" % (sum(lengths) / n if n else 0.0), str(max(lengths, default=0)),
            "%.1f" % q1, "%.1f" % q2, "%.1f" % q3, str(text.count("-") + text.count(".")), str(n50),
            pct(q20, len(qual)), pct(q30, len(qual)), pct(gc, told), str(l50), str(n90), str(upper.count("N"))]


def make(rng, count, lengths, letters):
    return [("r%d" % k, "".join(rng.choice(letters) for _ in range(rng.choice(lengths))))
            for k in range(count)]


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, s in records:
            f.write(">%s some comment\n" % name)
            for i in range(0, len(s), 60):
                f.write(s[i:i + 60] + "\n")


def write_fastq(path, records, rng):
    quals = []
    with open(path, "w") as f:
        for name, s in records:
            q = "".join(chr(33 + rng.randint(2, 41)) for _ in s)
            quals.append(q)
            f.write("@%s\n%s\n+\n%s\n" % (name, s, q))
    return quals


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True, check=True).stdout


def main():
    seqcut, work = sys.argv[1], sys.argv[2]
    seqkit = sys.argv[3] if len(sys.argv) > 3 else None
    rng = random.Random(27)
    files = {}  # path -> (format, records, qualities or None, plain: agrees with seqkit)
    # Odd and even counts, one record, equal lengths, spread lengths, N, gaps,
    # ambiguity codes, lower case, RNA, protein.
    specs = [
        ("odd.fa", 101, range(1, 400), "ACGTacgt", True),
        ("even.fa", 100, range(50, 5000), "ACGT", True),
        ("one.fa", 1, [777], "ACGT", True),
        ("equal.fa", 64, [150], "ACGT", True),
        ("mixed.fa", 57, range(0, 300), "ACGTNNnRYSWKM-.", False),
        ("rna.fa", 20, range(10, 80), "ACGU", True),
        ("protein.fa", 30, range(20, 200), "ACDEFGHIKLMNPQRSTVWY*", False),
        ("reads.fq", 200, [150], "ACGTN", False),
        ("reads_plain.fq", 120, range(30, 151), "ACGT", True),
    ]
    for name, count, lengths, letters, plain in specs:
        path = "%s/%s" % (work, name)
        records = make(rng, count, list(lengths), letters)
        if name.endswith(".fq"):
            quals = write_fastq(path, records, rng)
            files[path] = ("FASTQ", records, quals, plain)
        else:
            write_fasta(path, records)
            files[path] = ("FASTA", records, None, plain)
    failures = 0

    def compare(args, paths, want_rows, what):
        nonlocal failures
        got = [line.split("\t") for line in run([seqcut, *args, *paths]).splitlines()]
        want = [HEADER] + want_rows
        if got != want:
            failures += 1
            print("%s: differs" % what)
            for g, w in zip(got, want):
                if g != w:
                    print("  got  %s\n  want %s" % ("\t".join(g), "\t".join(w)))
            if len(got) != len(want):
                print("  %d lines, want %d" % (len(got), len(want)))

    for fmt, reader in (("FASTA", "fasta"), ("FASTQ", "fastq")):
        paths = [p for p, v in files.items() if v[0] == fmt]
        # Whole records: the files described.
        rows = [row(p, fmt, [s for _, s in files[p][1]], files[p][2] or []) for p in paths]
        compare(["-I", reader, "-w", "-O", "stats"], paths, rows, "%s -w" % fmt)
        # Hits of a search: the pieces described, files without any included.
        pattern = "GA+TTC|CG[ACGT]{2,9}CG"
        rows = []
        for p in paths:
            seqs, quals = [], []
            for k, (_, s) in enumerate(files[p][1]):
                for m in re.finditer(pattern, s):
                    seqs.append(m.group())
                    if files[p][2]:
                        quals.append(files[p][2][k][m.start():m.end()])
            rows.append(row(p, fmt, seqs, quals))
        compare(["-I", reader, "-s", pattern, "-O", "stats"], paths, rows, "%s -s" % fmt)

    if seqkit:
        # seqkit's quartiles and GC are counted otherwise: Q2 and, on files
        # of A, C, G, T (or U) only, GC agree; so do the plain columns.
        same = [HEADER.index(c) for c in
                "file format type num_seqs sum_len min_len avg_len max_len Q2 sum_gap N50 Q20(%) Q30(%)".split()]
        plain = [p for p, v in files.items() if v[3]]
        for p in files:
            reader = "fastq" if p.endswith(".fq") else "fasta"
            ours = run([seqcut, "-I", reader, "-w", "-O", "stats", p]).splitlines()[1].split("\t")
            theirs = run([seqkit, "stats", "-a", "-T", p]).splitlines()[1].split("\t")
            columns = same + ([HEADER.index("GC(%)")] if p in plain else [])
            for c in columns:
                if ours[c] != theirs[c]:
                    failures += 1
                    print("%s: %s is %s, seqkit stats says %s" % (p, HEADER[c], ours[c], theirs[c]))
    print("stats of %d files checked, %d failures" % (len(files), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
