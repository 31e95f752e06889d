#!/usr/bin/env bash
# seqcut --index against samtools faidx and bgzip -r: the .fai and .gzi of
# FASTA and FASTQ files of every layout must be byte for byte theirs, each
# tool must read the other's index, and what samtools refuses seqcut
# refuses. Usage: run_faidx_oracle.sh SEQCUT. Exit status 77 (skipped)
# without samtools, bgzip or python3.
set -u
seqcut=$1
for tool in samtools bgzip python3; do
  command -v $tool >/dev/null || { echo "skipped: needs $tool (Debian: samtools, tabix, python3)"; exit 77; }
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
python3 - <<'PY'
import random
rng = random.Random(7)
def fasta(name, records, width, crlf=False, blank_between=False):
    end = "\r\n" if crlf else "\n"
    with open(name, "w", newline="") as f:
        for i, n in enumerate(records):
            f.write(f">r{i} desc {i}{end}")
            s = "".join(rng.choice("ACGTNacgt") for _ in range(n))
            for j in range(0, n, width or max(n, 1)):
                f.write(s[j:j + (width or n)] + end)
            if blank_between:
                f.write(end)
def fastq(name, records, width):
    with open(name, "w") as f:
        for i, n in enumerate(records):
            s = "".join(rng.choice("ACGTN") for _ in range(n))
            q = "".join(rng.choice("!#+5@I~") for _ in range(n))
            f.write(f"@q{i}\n")
            for j in range(0, n, width): f.write(s[j:j + width] + "\n")
            f.write("+\n")
            for j in range(0, n, width): f.write(q[j:j + width] + "\n")
sizes = [rng.randrange(1, 3000) for _ in range(40)] + [60, 70, 80, 1]
fasta("w60.fa", sizes, 60)
fasta("w70.fa", sizes, 70)
fasta("w80.fa", sizes, 80)
fasta("oneline.fa", sizes, 0)
fasta("crlf.fa", sizes, 60, crlf=True)
fasta("blanks.fa", sizes, 60, blank_between=True)
fasta("big.fa", [300000, 5, 250000], 60)
with open("long.fa", "w") as f:
    for name, n in (("long1", 3000000), ("long2", 100)):
        s = "".join(rng.choices("ACGT", k=n))
        f.write(f">{name}\n" + "".join(s[j:j + 60] + "\n" for j in range(0, n, 60)))
with open("empty_records.fa", "w") as f:
    f.write(">a\n>b\nACGT\nAC\n>c\n>d x\nAAAA\nA\n")
fastq("reads.fq", sizes, 10**6)
fastq("wrapped.fq", sizes, 50)
# Refused by samtools: lines of unequal length, a last record without
# sequence, an empty file, text before the first header.
open("unequal.fa", "w").write(">a\nACGT\nACGTA\nA\n")
open("last_empty.fa", "w").write(">a\nACGT\n>b\n")
open("empty.fa", "w").write("")
open("text_first.fa", "w").write("ACGT\n>a\nAC\n")
PY
fail=0
for f in w60.fa w70.fa w80.fa oneline.fa crlf.fa blanks.fa big.fa empty_records.fa reads.fq wrapped.fq; do
  samtools faidx "$f" --fai-idx "$f.samtools.fai" 2>/dev/null || { echo "samtools could not index $f"; fail=1; continue; }
  "$seqcut" --index "$f" || { echo "seqcut --index $f failed"; fail=1; continue; }
  cmp -s "$f.fai" "$f.samtools.fai" || { echo "$f.fai differs from samtools"; diff "$f.fai" "$f.samtools.fai" | head; fail=1; }
  bgzip -c "$f" > "$f.gz" && bgzip -r "$f.gz" -I "$f.gz.bgzip.gzi"
  "$seqcut" --index "$f.gz" || { echo "seqcut --index $f.gz failed"; fail=1; continue; }
  cmp -s "$f.gz.gzi" "$f.gz.bgzip.gzi" || { echo "$f.gz.gzi differs from bgzip -r"; fail=1; }
  cmp -s "$f.gz.fai" "$f.samtools.fai" || { echo "$f.gz.fai differs from samtools"; fail=1; }
  # samtools reads through seqcut's index as through its own.
  first=$(cut -f1 "$f.fai" | head -1)
  last=$(cut -f1 "$f.fai" | tail -1)
  for g in "$f" "$f.gz"; do
    want=$(samtools faidx "$f" --fai-idx "$f.samtools.fai" "$first" "$last:2-5" 2>&1)
    got=$(samtools faidx "$g" "$first" "$last:2-5" 2>&1)
    [[ $want == "$got" ]] || { echo "samtools reads $g through seqcut's index differently"; fail=1; }
  done
done
for f in unequal.fa last_empty.fa empty.fa text_first.fa; do
  if samtools faidx "$f" 2>/dev/null; then echo "samtools indexes $f: the oracle is off"; fail=1; fi
  rm -f "$f.fai"
  "$seqcut" --index "$f" 2>/dev/null
  status=$?
  [[ $status == 2 ]] || { echo "seqcut --index $f: status $status, want 2"; fail=1; }
  [[ -e $f.fai ]] && { echo "seqcut left $f.fai after failing"; fail=1; }
done
gzip -c w60.fa > plain.fa.gz
"$seqcut" --index plain.fa.gz 2>/dev/null && { echo "seqcut indexed a gzip file that is not BGZF"; fail=1; }
# A region of an indexed file is read through the index: far fewer bytes
# than the file holds (strace counts what the program reads).
if command -v strace >/dev/null; then
  samtools faidx long.fa && bgzip -c long.fa > long.fa.gz && samtools faidx long.fa.gz
  for f in long.fa long.fa.gz; do
    strace -f -e trace=read,pread64 -o "$f.trace" "$seqcut" -I fasta -O fasta -r long1:2000001-2001000 "$f" > "$f.region"
    samtools faidx "$f" long1:2000001-2001000 | tail -n +2 > "$f.want"
    tail -n +2 "$f.region" | cmp -s - "$f.want" || { echo "region of $f differs from samtools"; fail=1; }
    bytes=$(grep -E '^[0-9]+ +p?read(64)?\(' "$f.trace" | grep -v ELF | sed 's/.*= //' | awk '$1 > 0 {s += $1} END {print s + 0}')
    size=$(stat -c %s "$f")
    (( bytes * 4 < size )) || { echo "seqcut read $bytes of the $size bytes of $f for one region: not through its index"; fail=1; }
  done
fi
(( fail == 0 )) && echo "seqcut --index matches samtools faidx and bgzip -r"
exit $fail
