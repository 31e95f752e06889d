#!/usr/bin/env python3
"""Checks the BED lines of seqcut against its FASTA output: bedtools getfasta
-s (-split for BED12) on the BED of a run must give the pieces of the same run.
A piece written as one line per part (a feature whose parts are out of order)
is compared with those parts' sequences in turn. Pieces across the origin of
a circular record (their end lies past the record's length, which no BED tool
reads) are left out on both sides.

Usage: check_bed.py SEQCUT FILE.gb...
"""

import subprocess
import sys
import tempfile


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def fasta(text):
    records, name = [], None
    for line in text.splitlines():
        if line.startswith(">"):
            records.append([line[1:].split(" ")[0], ""])
        elif records:
            records[-1][1] += line.strip()
    return records


def getfasta(work, genome, lines):
    """bedtools getfasta -s -split of each line, in order; BED6 and BED12 lines
    go in files of their own (bedtools wants one width per file)."""
    seqs = [None] * len(lines)
    for width in sorted({len(line.split("\t")) for line in lines}):
        at = [k for k, line in enumerate(lines) if len(line.split("\t")) == width]
        bed = f"{work}/run{width}.bed"
        with open(bed, "w") as out:
            out.write("".join(lines[k] + "\n" for k in at))
        got = run(["bedtools", "getfasta", "-s", "-split", "-tab", "-fi", genome, "-bed", bed]).splitlines()
        for k, line in zip(at, got):
            seqs[k] = line
    return seqs


def bed_length(line):
    columns = line.split("\t")
    if len(columns) >= 12:
        return sum(int(size) for size in columns[10].rstrip(",").split(","))
    return int(columns[2]) - int(columns[1])


def group_lines(pieces, beds):
    """The BED lines of each piece: one, or one per part for a feature whose
    parts are out of order (lines of the piece's name until its length is
    reached). None when the lines do not add up."""
    groups, at = [], 0
    for name, seq in pieces:
        lines, total = [], 0
        while at < len(beds) and beds[at].split("\t")[3] == name and (not lines or total < len(seq)):
            lines.append(beds[at])
            total += bed_length(beds[at])
            at += 1
        if not lines:
            return None
        groups.append(lines)
    return groups if at == len(beds) else None


def main():
    seqcut = sys.argv[1]
    failures = 0
    for gb in sys.argv[2:]:
        failures += check(seqcut, gb)
    return 1 if failures else 0


def check(seqcut, gb):
    base = [seqcut, "-A", "dna2", "-I", "gb"]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        genome = work + "/genome.fa"
        with open(genome, "w") as out:
            out.write(run(base + ["-w", "-O", "fasta", gb]))
        lengths = {name: len(seq) for name, seq in fasta(open(genome).read())}
        runs = {
            "pattern": ["-s", "GA[AT]+TC|ATG[ACGT]{3}TAA", "-b", "3", "-e", "5"],
            "both strands": ["-s", "GA[AT]+TC|ATG[ACGT]{3}TAA", "--both-strands", "-b", "4", "-e", "2"],
            "mismatches, IUPAC": ["-s", "ATGNNR", "--iupac", "--mismatches", "1", "--both-strands"],
            "cut flanks": ["-s", "ATG", "-b", "30", "-e", "30", "--cut-flanks"],
            "features": ["-f", "CDS", "-b", "2", "-e", "3"],
            "joined features": ["-f", "CDS", "-j", "-b", "2", "-e", "3"],
            "complemented": ["-f", "CDS", "-j", "-C"],
        }
        for what, args in runs.items():
            pieces = fasta(run(base + args + ["-O", "fasta", gb]))
            beds = run(base + args + ["-O", "bed", gb]).splitlines()
            groups = group_lines(pieces, beds)
            if groups is None:
                print(f"{what}: {len(pieces)} pieces but {len(beds)} BED lines")
                failures += 1
                continue
            keep = [i for i, lines in enumerate(groups)
                    if all(int(line.split("\t")[2]) <= lengths.get(line.split("\t")[0], -1) for line in lines)]
            if not keep:
                print(f"{what}: no piece to compare")
                failures += 1
                continue
            got = iter(getfasta(work, genome, [line for i in keep for line in groups[i]]))
            for i in keep:
                # A piece of several lines (its parts out of order) is their sequences in turn.
                seq = "".join(next(got).split("\t")[1].upper() for _ in groups[i])
                if seq != pieces[i][1].upper():
                    print(f"{what}: {pieces[i][0]}: seqcut {pieces[i][1]} bedtools {seq} ({groups[i]})")
                    failures += 1
            print(f"{what}: {len(keep)} of {len(pieces)} pieces compared")
    return failures


if __name__ == "__main__":
    sys.exit(main())
