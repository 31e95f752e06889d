#!/usr/bin/env python3
"""Whole records converted by seqcut lose nothing that GenBank and EMBL hold.

Every GenBank and EMBL file found under the DIRS (plain or gzip-compressed,
told by its first line) is read by seqcut with -w and written as GenBank
(-O gb) and as EMBL (-O embl). Biopython reads each written file and the
original; every record must come back with the same letters (case aside) and
the same features in the same order: key, location (parts, strands, partial
ends, other entries, order(), bond(), one-of) and qualifiers. A source
feature that the writer adds in front of a record that had none is passed
over.

OUT_OF_SCOPE names the GenBank and EMBL files left out, with the reason.
Other files whose first line is an ID line (Swiss-Prot, PDB-derived and
EMBOSS's own layouts) are not EMBL: Biopython cannot read them as EMBL, and
they are passed over with the reason it gives.

Usage: check_roundtrip.py SEQCUT DIR...   (exit status 0 when all agree)
"""

import gzip
import io
import os
import subprocess
import sys
import warnings

from Bio import BiopythonWarning, SeqIO
from Bio.Seq import UndefinedSequenceError

# Files left out, by name, with the reason.
OUT_OF_SCOPE = {
    # Biopython's own tests of what it refuses or repairs.
    "bad_loc_wrap.gb.gz": "location wrapped mid-number: Biopython and seqcut join the lines differently",
    "negative_location.gb.gz": "negative positions, which no writer can write back",
    "invalid_product.gb.gz": "a qualifier without its closing quote: Biopython refuses the original",
    "xx_after_co.embl": "an XX line after CO: Biopython refuses the original",
    "no_end_marker.gb.gz": "no // line: Biopython reads it with a warning of its own",
    "no_origin_no_end.gb": "no ORIGIN and no //: no letters to write",
    "bad_origin_wrap.gb": "no letters (CONTIG instead of ORIGIN): written with length 0, which no location fits",
    # A feature wholly in another entry has no part in the record: seqcut
    # keeps only features with a part in it.
    "AAA03323.embl.gz": "its CDS lies wholly in another entry (U01210.1:1212..2756)",
    # IMGT's EMBL dialect (FT keys in other columns).
    "A04195.imgt": "IMGT layout, not EMBL's",
    "hla_3260_sample.imgt.gz": "IMGT layout, not EMBL's",
}


# Qualifiers that Biopython leaves out of the original and seqcut keeps, by
# file: Biopython ends a feature at a bare "FT" line.
KEPT_BY_SEQCUT = {
    "DD231055_edited.embl": ("note", "Empty FT line between qualifiers"),
    "DD231055_edited2.embl": ("note", "Empty FT line between qualifiers"),
}


def flat_format(data):
    """'genbank', 'embl' or None from the first line that is not blank."""
    for line in data.split(b"\n", 50)[:50]:
        if not line.strip():
            continue
        if line.startswith(b"LOCUS"):
            return "genbank"
        if line.startswith(b"ID   "):
            return "embl"
        return None
    return None


def read_file(path):
    with open(path, "rb") as f:
        data = f.read()
    while data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return data


def parse(data, fmt):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", BiopythonWarning)
        return list(SeqIO.parse(io.StringIO(data.decode("latin-1")), fmt))


def letters(record):
    try:
        return str(record.seq).upper()
    except UndefinedSequenceError:
        return None


def location_text(location):
    if location is None:
        return None
    parts = []
    for part in getattr(location, "parts", [location]):
        # Biopython gives protein records no strand, and every EMBL part one.
        parts.append((part.ref, repr(part.start), repr(part.end), 1 if part.strand is None else part.strand))
    return (getattr(location, "operator", None), tuple(parts))


def features(record, kept=None):
    out = []
    for f in record.features:
        qualifiers = {k: [x for x in v if (k, x) != kept] for k, v in f.qualifiers.items()}
        out.append((f.type, location_text(f.location),
                    sorted((k, tuple(v)) for k, v in qualifiers.items() if v)))
    return out


def compare(name, original, written):
    problems = []
    if len(original) != len(written):
        return ["%d records, %d written" % (len(original), len(written))]
    for i, (a, b) in enumerate(zip(original, written)):
        la, lb = letters(a), letters(b)
        if la is not None and la != lb:
            problems.append("record %d: letters differ (%d, %d written)" % (i + 1, len(la), len(lb or "")))
        fa, fb = features(a), features(b, KEPT_BY_SEQCUT.get(name))
        if fb and fb[0][0] == "source" and not any(f[0] == "source" for f in fa):
            fb = fb[1:]
        if len(fa) != len(fb):
            problems.append("record %d: %d features, %d written" % (i + 1, len(fa), len(fb)))
            continue
        for j, (x, y) in enumerate(zip(fa, fb)):
            if x != y:
                what = "key" if x[0] != y[0] else "location" if x[1] != y[1] else "qualifiers"
                problems.append("record %d feature %d (%s): %s differs: %r written as %r" %
                                (i + 1, j + 1, x[0], what, x, y))
                break
    return problems


def main():
    seqcut, dirs = sys.argv[1], sys.argv[2:]
    failures = checked = 0
    for top in dirs:
        for root, _, names in os.walk(top):
            for base in sorted(names):
                path = os.path.join(root, base)
                data = read_file(path)
                fmt = flat_format(data)
                if fmt is None:
                    continue
                if base in OUT_OF_SCOPE:
                    print("out of scope: %s: %s" % (path, OUT_OF_SCOPE[base]))
                    continue
                try:
                    original = parse(data, fmt)
                except Exception as error:  # Biopython refuses the original: nothing to compare with
                    print("out of scope: %s: Biopython cannot read it (%s)" % (path, error))
                    continue
                for target, bio in (("gb", "genbank"), ("embl", "embl")):
                    run = subprocess.run([seqcut, "-I", fmt, "-w", "-O", target], input=data,
                                         capture_output=True)
                    checked += 1
                    if run.returncode != 0:
                        failures += 1
                        print("FAIL: %s -O %s: status %d: %s" % (path, target, run.returncode, run.stderr[:200]))
                        continue
                    try:
                        written = parse(run.stdout, bio)
                    except Exception as error:
                        failures += 1
                        print("FAIL: %s -O %s: Biopython cannot read the output (%s)" % (path, target, error))
                        continue
                    problems = compare(base, original, written)
                    if problems:
                        failures += 1
                        print("FAIL: %s -O %s: %s" % (path, target, "; ".join(problems[:3])))
    print("%d conversions checked, %d differ" % (checked, failures))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
